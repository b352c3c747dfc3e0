/*
 * Names a folder after the running test, and at the end restores owner permissions from the top
 * down so the tree can be deleted.
 */
#include "support/scratch_folder.h"

#include <unistd.h>

#include <atomic>
#include <system_error>

#include <gtest/gtest.h>

namespace mesharo::test {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
    static std::atomic<int> made{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : std::string("no-test");
    m_path = fs::path(::testing::TempDir()) /
             ("mesharo-" + test + "-" + std::to_string(::getpid()) + "-" + std::to_string(made++));
    std::error_code ignored;
    // Process ids get reused, so a killed run may have left a folder of this very name.
    fs::remove_all(m_path, ignored);
    fs::create_directories(m_path);
}

ScratchFolder::~ScratchFolder() {
    // Tests take permissions away to provoke errors: give them back first, or
    // the folder could not be emptied.
    std::error_code ignored;
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(m_path, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Setting permissions follows a link and would change its target, perhaps outside this
        // folder.
        if (it->is_symlink(ignored)) continue;
        // Done before the increment steps into a subfolder, which must be readable by then.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(m_path, ignored);
}

}  // namespace mesharo::test
