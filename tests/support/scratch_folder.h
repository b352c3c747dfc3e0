#pragma once
// A folder of the running test's own under the test temporary folder: made
// empty when the object is made and removed with everything in it when the
// object goes, so CTest can run the cases side by side and no run leaves
// anything behind.

#include <filesystem>
#include <string>

namespace mesharo::test {

class ScratchFolder {
public:
    // <temp>/mesharo-<suite>.<test>-<process>-<n>: unique per process and per
    // folder made, so a case may hold more than one.
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    operator const std::filesystem::path&() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return m_path / name; }
    std::string string() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
};

}  // namespace mesharo::test
