#include "io/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "model/errors.h"
#include "support/files.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;
using namespace mesharo;

namespace {

// Turns both outcomes into a string, so that one comparison also catches a read that wrongly
// succeeds: "(no error)" matches none of the expected texts.
std::string readError(const std::string& path) {
    try {
        ReadWholeFile(path);
    } catch (const IoError& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(IoErrorText, CodesAndOtherErrors) {
    EXPECT_EQ(IoErrorText(2), "File not found");
    EXPECT_EQ(IoErrorText(3), "Invalid filename");
    EXPECT_EQ(IoErrorText(4), "Too many open files");
    EXPECT_EQ(IoErrorText(5), "File access denied");
    EXPECT_EQ(IoErrorText(101), "Disk full");
    EXPECT_EQ(IoErrorText(32), "I/O error 32");
}

TEST(ReadWholeFile, OpenFailuresGiveTheirTexts) {
    const mesharo::test::ScratchFolder dir;
    EXPECT_EQ(readError((dir / "missing.wrl").string()), "File not found");
    EXPECT_EQ(readError((dir / "no-such-folder" / "x.wrl").string()), "Invalid filename");
    // A folder or a device is no model file, and reading a device may never end.
    EXPECT_EQ(readError(dir.string()), dir.string() + " is a folder, not a model file");
    EXPECT_EQ(readError("/dev/zero"), "File access denied");

    const fs::path plain = dir / "plain.wrl";
    std::ofstream(plain) << "x";
    EXPECT_EQ(readError((plain / "below-a-file.wrl").string()), "Invalid filename");

    if (::geteuid() != 0) {  // root reads whatever the permission bits say
        const fs::path locked = dir / "locked.wrl";
        std::ofstream(locked) << "x";
        fs::permissions(locked, fs::perms::none);
        EXPECT_EQ(readError(locked.string()), "File access denied");
    }
}

TEST(ReadWholeFile, ReturnsEveryByte) {
    const mesharo::test::ScratchFolder dir;
    const fs::path file = dir / "bytes.bin";
    // The length 7 is given because the second byte is NUL: without it the string would end after
    // "a" and the other six bytes would go untested.
    std::string bytes("a\0b\r\n\x1a\xff", 7);
    std::ofstream(file, std::ios::binary) << bytes;
    EXPECT_EQ(ReadWholeFile(file.string()), bytes);
}

namespace {

// The file pages mapped into this process, in KiB (-1 where not told):
// those of files on disk and those of files in memory (tmpfs).
long rssFileKib() {
    std::ifstream status("/proc/self/status");
    std::string word;
    long total = 0;
    int found = 0;
    while (status >> word) {
        if (word == "RssFile:" || word == "RssShmem:") {
            long kib = -1;
            status >> kib;
            total += kib;
            ++found;
        }
    }
    return found == 2 ? total : -1;
}

}  // namespace

// The bytes a big file's reader has passed leave the process's memory, and
// still read back as they were: the file is read in place, never copied.
TEST(FileBytes, BytesDroppedBehindTheReadingReadBackTheSame) {
    const mesharo::test::ScratchFolder dir;
    const fs::path file = dir / "big.wrl";
    std::string bytes(16 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i * 7919 % 26);
    mesharo::test::WriteFile(file, bytes);

    FileBytes mapped(file.string());
    const std::string_view view = mapped.view();
    ASSERT_EQ(view, bytes);  // every page looked at once
    const long before = rssFileKib();
    mapped.dropBefore(view.data() + view.size() / 2 + 123);
    mapped.dropBefore(view.data() + 100);    // behind what is gone already: nothing
    mapped.dropBefore(bytes.data() + 1000);  // not the file's bytes: nothing
    const long after = rssFileKib();
    if (before >= 0 && after >= 0) {
        EXPECT_LE(after, before - 7 * 1024);
    }
    EXPECT_EQ(mapped.view(), bytes);
    mapped.dropBefore(view.data() + view.size());
    EXPECT_EQ(mapped.view(), bytes);
    mapped.release();
    EXPECT_TRUE(mapped.view().empty());
}

TEST(ThrowIoError, ErrnoWithoutATextOfItsOwnShowsItsNumber) {
    struct Case {
        int err;
        const char* expected;
    };
    const Case cases[] = {
        {EIO, "I/O error 5"},    // the same number as "File access denied"
        {EINTR, "I/O error 4"},  // the same number as "Too many open files"
        {EBUSY, "I/O error 16"}, {EACCES, "File access denied"}, {ENOSPC, "Disk full"}, {EMFILE, "Too many open files"},
    };
    for (const Case& c : cases) {
        try {
            ThrowIoError(c.err, "/tmp/x.ogl");
            ADD_FAILURE() << "no error for errno " << c.err;
        } catch (const IoError& e) {
            EXPECT_STREQ(e.what(), c.expected) << "errno " << c.err;
        }
    }
}

// A save killed before its rename leaves its temporary file: its name carries
// the process's id, and a later save into the folder removes those of
// processes that no longer run, and nothing else.
TEST(SaveFile, TheTemporaryNamesItsProcessAndLeftoversOfEndedProcessesGo) {
    const test::ScratchFolder dir;
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(ended, &status, 0), ended);
    const std::string gone = std::to_string(ended), running = std::to_string(::getppid());
    const std::set<std::string> kept = {
        ".t.txt." + running + ".abcdefgh.tmp",  // a save at work in another process
        "t.txt." + gone + ".abcdefgh.tmp",      // not a name a save gives
        ".t.txt." + gone + ".ABCDEFGH.tmp",    ".t.txt." + gone + ".abcdefg.tmp",
        ".t.txt.0" + gone + ".abcdefgh.tmp",   "." + gone + ".abcdefgh.tmp",
    };
    for (const std::string& name : kept) test::WriteFile(dir / name, "x");
    test::WriteFile(dir / (".t.txt." + gone + ".abcdefgh.tmp"), "torn");
    test::WriteFile(dir / (".model.ogl." + gone + ".0123wxyz.tmp"), "torn");  // another target's: as dead

    std::set<std::string> during;
    SaveFile((dir / "t.txt").string(), [&](const ByteSink& sink) {
        during = test::FileNames(dir);
        sink("new", 3);
    });
    std::size_t mine = 0;
    for (const std::string& name : during)
        mine += name.starts_with(".t.txt." + std::to_string(::getpid()) + ".") && name.ends_with(".tmp");
    EXPECT_EQ(mine, 1u);
    std::set<std::string> after = kept;
    after.insert("t.txt");
    EXPECT_EQ(test::FileNames(dir), after);
    EXPECT_EQ(test::ReadFile(dir / "t.txt"), "new");
}
