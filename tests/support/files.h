#pragma once
// Whole files in and out, as bytes.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace mesharo::test {

// The file's bytes; a file that cannot be opened fails the running test and
// reads as nothing.
std::string ReadFile(const std::filesystem::path& path);

// Writes `bytes` over the file; a failed write fails the running test.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// The names of what a folder holds, without the folder's path.
std::set<std::string> FileNames(const std::filesystem::path& folder);

}  // namespace mesharo::test
