/*
 * Reads and writes whole files in binary mode, so no line end is translated; failures are
 * non-fatal, so the calling test runs on.
 */
#include "support/files.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace mesharo::test {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot open " << path;
        return {};
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the check after it also sees errors that surface only then.
    out.close();
    EXPECT_TRUE(out.good()) << "cannot write " << path;
}

std::set<std::string> FileNames(const std::filesystem::path& folder) {
    std::set<std::string> names;
    // Not recursive: subfolders are listed by name only.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

}  // namespace mesharo::test
