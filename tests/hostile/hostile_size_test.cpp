// Inputs that are big where nothing should be: a single line of 100 MB, lists
// of many rows that look right until they are read. They give the same
// answers as small ones, and the importer's memory stays near what it keeps.
// The files are made in the test's scratch folder, never checked in.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "hostile_support.h"
#include "layout/layout_messages.h"
#include "layout/line_reader.h"
#include "layout/number_rules.h"
#include "support/peak_memory.h"

namespace mesharo::hostile {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kLongLine = 100 * kMiB;
// Long enough for what the case shows, short enough to keep the test quick.
constexpr std::size_t kLongPiece = 8 * kMiB;

// Writes `head`, then `fill` repeated up to `size` bytes, then `tail`.
void WriteRepeated(const fs::path& file, const std::string& head, const std::string& fill, std::size_t size,
                   const std::string& tail) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << head;
    std::string chunk;
    while (chunk.size() < kMiB) chunk += fill;
    std::size_t left = size;
    while (left > 0) {
        const std::size_t n = std::min(left, chunk.size() - chunk.size() % fill.size());
        out.write(chunk.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
    out << tail;
    ASSERT_TRUE(out.good());
}

TEST(HostileSize, ASingleLineOf100MB) {
    const test::ScratchFolder dir;
    const fs::path file = dir / "long-line.wrl";
    {
        // No keyword in the line: it is read and passed over.
        SCOPED_TRACE("a line of no kind, then a good part");
        WriteRepeated(file, "", "x", kLongLine, "\n" + GoodFile());
        TModel model;
        EXPECT_EQ(ImportOutcome(model, file.string()), (Outcome{"none", "", 0}));
        ASSERT_EQ(model.DetailCount, 1);
        EXPECT_EQ(model.Details[0].TriangleCount, 2);
    }
    {
        SCOPED_TRACE("a header line whose identifier is 100 MB");
        WriteRepeated(file, "\tappearance DEF ", "N", kLongLine, " Appearance {\n\tappearance USE Other\n");
        TModel model;
        EXPECT_EQ(ImportOutcome(model, file.string()), (Outcome{"none", "", 0}));
        ASSERT_EQ(model.DetailCount, 1);
        EXPECT_EQ(model.Details[0].DefName.size(), kLongLine);
        ExpectNextImportWorks(model, dir);
    }
    {
        // The number rule takes any number of digits.
        SCOPED_TRACE("a colour value of 8 MB of digits");
        WriteRepeated(file, "\tappearance DEF R Appearance {\n\t\t\tdiffuseColor 0.5 0.5 0.", "5", kLongPiece,
                      "\n\t\t\tspecularColor 0 0 0\n\t\t\temissiveColor 0 0 0\n\t\t\tambientIntensity 0\n"
                      "\t\t\tshininess 0\n\t\t\ttransparency 0\n");
        TModel model;
        EXPECT_EQ(ImportOutcome(model, file.string()), (Outcome{"none", "", 0}));
        ASSERT_EQ(model.DetailCount, 1);
        EXPECT_DOUBLE_EQ(model.Details[0].Diffuse[0].b, 5.0 / 9.0);
    }
    {
        SCOPED_TRACE("a point row of 8 MB that is no number");
        WriteRepeated(file, "\tappearance DEF R Appearance {\n\t\t\tpoint [\n\t\t\t\t0 0 ", "7,", kLongPiece, "\n");
        TModel model;
        const Outcome outcome = ImportOutcome(model, file.string());
        EXPECT_EQ(outcome.kind, "ConvertError");
        EXPECT_EQ(outcome.line, 3);
        std::string piece;
        while (piece.size() < 256) piece += "7,";
        EXPECT_EQ(outcome.message, "'" + piece + "...' is not a valid floating point value");
        ExpectUsable(model);
        ExpectNextImportWorks(model, dir);
    }
    fs::remove(file);
}

// A file that is one endless line (a sparse file: a terabyte of NUL bytes
// that takes no disk) is refused once the line reaches the limit (256 MiB in
// the program), instead of being held until memory runs out. The limit is
// set small here so that the proof reads a few megabytes, not hundreds.
void MakeSparse(const fs::path& file, const std::string& head, std::uint64_t size) {
    test::WriteFile(file, head);
    fs::resize_file(file, size);
}

TEST(HostileSize, ALineAtTheLimitOrLongerIsRefusedWhateverTheFileSize) {
    EXPECT_EQ(LineReader::kLongestLine, std::size_t{256} << 20);
    constexpr std::size_t kLimit = std::size_t{1} << 20;
    const test::ScratchFolder dir;
    const fs::path file = dir / "sparse.wrl";
    const auto importWithLimit = [&](TModel& model) {
        return mesharo::test::FailureOfCall(
            [&] { ImportVrml(model, file.string(), LineReader::kDefaultBlockSize, kLimit); });
    };
    const Outcome too_long{"LayoutError", LineTooLongText(), 1};
    {
        SCOPED_TRACE("three times the limit in NUL bytes");
        MakeSparse(file, "", 3 * kLimit);
        TModel model;
        EXPECT_EQ(importWithLimit(model), too_long);
        ExpectNextImportWorks(model, dir);
    }
    {
        // The list counts its rows ahead before it reads them: the count
        // must not read on through the terabyte either.
        SCOPED_TRACE("a point list that goes on into a terabyte of NUL bytes");
        MakeSparse(file, "\tappearance DEF R Appearance {\n\t\t\tpoint [\n", std::uint64_t{1} << 40);
        TModel model;
        EXPECT_EQ(importWithLimit(model), (Outcome{"LayoutError", LineTooLongText(), 3}));
        EXPECT_EQ(model.DetailCount, 1);
        ExpectNextImportWorks(model, dir);
    }
    // The limit is the first length refused: one byte less is a line like any
    // other, ending with its line feed or with the file.
    for (const bool ended : {true, false}) {
        SCOPED_TRACE(ended ? "with a line feed" : "at the end of the file");
        for (const std::size_t length : {kLimit - 1, kLimit}) {
            test::WriteFile(file, std::string(length, ' ') + (ended ? "\n" : ""));
            TModel model;
            EXPECT_EQ(importWithLimit(model), length < kLimit ? (Outcome{"none", "", 0}) : too_long) << length;
        }
    }
    fs::remove(file);
}

#ifndef MESHARO_UNDER_ASAN

using test::PeakGrowth;

void ImportAndDrop(const fs::path& file) {
    TModel model;
    (void)ImportOutcome(model, file.string());
}

// Lists are sized from a count of the rows ahead before they fill. Rows that
// look right until they are read must not make the import hold memory for
// all of them: only what was really read is kept.
TEST(HostileSize, MemoryStaysNearWhatTheImportKeeps) {
    const test::ScratchFolder dir;
    struct Case {
        const char* what;
        std::string head;
        std::string row;
        long long allowed;
    };
    constexpr std::size_t kFileSize = 64 * kMiB;
    const Case cases[] = {
        // A line is held whole while it is looked at; its block grows by doubling.
        {"a 64 MB line", "", "x", static_cast<long long>(3 * kFileSize)},
        {"point rows that fail at the first", "\tappearance DEF R Appearance {\n\t\t\tpoint [\n", "\t\t\t\tx x x,\n",
         static_cast<long long>(8 * kMiB)},
        {"index rows that fail at the first",
         "\tappearance DEF R Appearance {\n\t\t\tpoint [\n\t\t\t\t0 0 0\n\t\t\tvector [\n\t\t\t\t0 0 1\n"
         "\t\tcoordIndex [\n",
         "\t\t\tx, 0, 0, -1,\n", static_cast<long long>(8 * kMiB)},
        {"a sparse terabyte of NUL bytes", "", "",
         static_cast<long long>(LineReader::kLongestLine * 3 / 2 + 16 * kMiB)},
        {"index rows whose first corner has no normal",
         "\tappearance DEF R Appearance {\n\t\t\tpoint [\n\t\t\t\t0 0 0,\n\t\t\t\t0 0 0\n\t\t\tvector [\n\t\t\t\t0 0 "
         "1\n"
         "\t\tcoordIndex [\n",
         "\t\t\t1, 0, 0, -1,\n", static_cast<long long>(8 * kMiB)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir / "big.wrl";
        if (c.row.empty())
            MakeSparse(file, c.head, std::uint64_t{1} << 40);
        else
            WriteRepeated(file, c.head, c.row, kFileSize, "\n");
        const long long growth = PeakGrowth([&] { ImportAndDrop(file); });
        if (growth < 0) GTEST_SKIP() << "peak memory cannot be measured here";
        EXPECT_LE(growth, c.allowed) << "grew by " << growth / static_cast<long long>(kMiB) << " MiB";
        std::printf("[ memory   ] %s: %lld MiB\n", c.what, growth / static_cast<long long>(kMiB));
        fs::remove(file);
    }
}

#endif

}  // namespace
}  // namespace mesharo::hostile
