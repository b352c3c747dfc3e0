// Inputs that are no model file at all, or stop being one: folders, devices,
// FIFOs, files nobody may read, files that go away or shrink after they were
// chosen. Each gives its file error at once, without hanging on a read that
// never ends, and the next import works.

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "hostile_support.h"
#include "io/file_io.h"
#include "layout/line_reader.h"

namespace mesharo::hostile {
namespace {

Outcome Io(const char* message) { return {"IoError", message, 0}; }

void ExpectIoFailure(const std::string& path, const std::string& message) {
    SCOPED_TRACE(path);
    const test::ScratchFolder dir;
    TModel model;
    test::WriteFile(dir / "before.wrl", GoodFile());
    ImportVrml(model, (dir / "before.wrl").string());
    ASSERT_EQ(model.DetailCount, 1);
    EXPECT_EQ(ImportOutcome(model, path), Io(message.c_str()));
    // The list is emptied before the file is opened.
    EXPECT_EQ(model.DetailCount, 0);
    EXPECT_TRUE(model.Details.empty());
    ExpectNextImportWorks(model, dir);
}

TEST(HostilePaths, FoldersAndDevicesAreRefusedWithoutReading) {
    const test::ScratchFolder dir;
    // A folder is named as one; "File access denied" stays for what no read may take.
    ExpectIoFailure(dir.string(), dir.string() + " is a folder, not a model file");
    ExpectIoFailure("/dev/zero", "File access denied");  // a read would never end
    ExpectIoFailure("/dev/null", "File access denied");
    ExpectIoFailure("/", "/ is a folder, not a model file");

    fs::create_symlink("/dev/zero", dir / "zero.wrl");
    ExpectIoFailure((dir / "zero.wrl").string(), "File access denied");

    // A FIFO without a writer: opening it must not wait for one.
    const fs::path fifo = dir / "fifo.wrl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    ExpectIoFailure(fifo.string(), "File access denied");
}

TEST(HostilePaths, PathsThatNameNothing) {
    const test::ScratchFolder dir;
    test::WriteFile(dir / "plain.wrl", GoodFile());
    ExpectIoFailure((dir / "plain.wrl" / "below-a-file.wrl").string(), "Invalid filename");
    ExpectIoFailure((dir / "no-such-folder" / "x.wrl").string(), "Invalid filename");
    ExpectIoFailure(dir.string() + "/" + std::string(5000, 'n') + ".wrl", "Invalid filename");
    ExpectIoFailure("", "File not found");

    fs::create_symlink(dir / "nowhere.wrl", dir / "dangling.wrl");
    ExpectIoFailure((dir / "dangling.wrl").string(), "File not found");
    fs::create_symlink("loop.wrl", dir / "loop.wrl");
    ExpectIoFailure((dir / "loop.wrl").string(), "Invalid filename");
}

// Chosen in the dialog, then gone before the import reads it.
TEST(HostilePaths, AFileThatDisappearsAfterItWasChosen) {
    const test::ScratchFolder dir;
    const fs::path chosen = dir / "chosen.wrl";
    test::WriteFile(chosen, GoodFile());
    fs::remove(chosen);
    ExpectIoFailure(chosen.string(), "File not found");

    const fs::path folder = dir / "folder";
    fs::create_directories(folder);
    test::WriteFile(folder / "chosen.wrl", GoodFile());
    fs::remove_all(folder);
    ExpectIoFailure((folder / "chosen.wrl").string(), "Invalid filename");
}

// Root reads whatever the permission bits say, so as root the import runs in
// a child process that has given up root; the message comes back through a pipe.
std::string ImportMessageAsNobody(const std::string& path) {
    int channel[2];
    if (::pipe(channel) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string message = "no error";
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
            message = "could not give up root";
        } else {
            TModel model;
            message = ImportOutcome(model, path).message;
        }
        const auto written = ::write(channel[1], message.data(), message.size());
        ::_exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
    }
    ::close(channel[1]);
    std::string message;
    char buffer[256];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return message;
}

TEST(HostilePaths, AFileWithoutReadPermission) {
    const test::ScratchFolder dir;
    const fs::path locked = dir / "locked.wrl";
    test::WriteFile(locked, GoodFile());
    fs::permissions(locked, fs::perms::owner_write);
    if (::geteuid() == 0) {
        EXPECT_EQ(ImportMessageAsNobody(locked.string()), "File access denied");
        // Root itself may read it.
        TModel model;
        EXPECT_EQ(ImportOutcome(model, locked.string()), (Outcome{"none", "", 0}));
    } else {
        ExpectIoFailure(locked.string(), "File access denied");
    }
}

// A file cut short while it is read (another program truncating it): what
// was read stays, and the rest reads as the end of the file, also for the
// rows counted ahead of the block.
TEST(HostilePaths, AFileTruncatedWhileItIsRead) {
    const test::ScratchFolder dir;
    const fs::path file = dir / "shrinking.wrl";
    std::string rows = "\t\t\tpoint [\n";
    while (rows.size() < (std::size_t{3} << 20)) rows += "\t\t\t\t1 2 3,\n";
    test::WriteFile(file, rows);

    InputFile input(file.string());
    LineReader reader(input);
    EXPECT_EQ(reader.next(), "\t\t\tpoint [");
    EXPECT_EQ(reader.next(), "\t\t\t\t1 2 3,");
    ASSERT_EQ(::truncate(file.c_str(), 1 << 21), 0);
    // The first block was read before the cut: counting goes on past it up
    // to the new end, then one empty row for the read at the end.
    const int64_t ahead = reader.countListRowsAhead(9);
    EXPECT_EQ(ahead, static_cast<int64_t>(((std::size_t{1} << 21) - 11) / 11) - 1 + 1);
    ASSERT_EQ(::truncate(file.c_str(), 0), 0);
    int64_t lines = 0;
    while (!reader.atLoopEnd()) {
        const std::string_view line = reader.next();
        ASSERT_TRUE(line == "\t\t\t\t1 2 3," || line.empty() || (line.size() < 11 && lines > 0)) << line;
        ++lines;
    }
    // Whatever was in the first block, and nothing after it.
    EXPECT_LE(lines, static_cast<int64_t>((std::size_t{1} << 20) / 11) + 1);
    EXPECT_EQ(reader.next(), "");
}

}  // namespace
}  // namespace mesharo::hostile
