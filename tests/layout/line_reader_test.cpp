#include "layout/line_reader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/file_io.h"
#include "support/files.h"
#include "support/scratch_folder.h"

namespace mesharo {
namespace {

// Every line the import loop would read, in order.
std::vector<std::string> LoopLines(LineReader& reader) {
    std::vector<std::string> lines;
    while (!reader.atLoopEnd()) lines.emplace_back(reader.next());
    return lines;
}

std::vector<std::string> LoopLines(std::string_view bytes) {
    LineReader reader(bytes);
    return LoopLines(reader);
}

using Lines = std::vector<std::string>;

TEST(LineReading, SplitsOnLineFeedsAndDropsCarriageReturns) {
    EXPECT_EQ(LoopLines(""), Lines{});
    EXPECT_EQ(LoopLines("a"), Lines{"a"});
    EXPECT_EQ(LoopLines("a\n"), Lines{"a"});
    EXPECT_EQ(LoopLines("a\nb"), Lines({"a", "b"}));
    EXPECT_EQ(LoopLines("\n"), Lines{""});
    EXPECT_EQ(LoopLines("\n\n"), Lines({"", ""}));
    EXPECT_EQ(LoopLines("a\r\nb\r\n"), Lines({"a", "b"}));
    EXPECT_EQ(LoopLines("a\rb\n"), Lines{"ab"});  // a lone CR is no line end
    EXPECT_EQ(LoopLines("a\r\r\nb"), Lines({"a", "b"}));
    EXPECT_EQ(LoopLines("\ra\r b\r"), Lines{"a b"});
    EXPECT_EQ(LoopLines("\r\n"), Lines{""});
    EXPECT_EQ(LoopLines("\r"), Lines{""});
    EXPECT_EQ(LoopLines("a\tb \n"), Lines{"a\tb "});  // tabs and blanks stay
    EXPECT_EQ(LoopLines(std::string_view("a\0b\n", 4)), Lines{std::string("a\0b", 3)});
}

TEST(LineReading, CtrlZAtTheStartOfALineEndsTheLoopOnly) {
    EXPECT_EQ(LoopLines("a\n\x1A"
                        "b\nc\n"),
              Lines{"a"});
    EXPECT_EQ(LoopLines("\x1A"), Lines{});
    EXPECT_EQ(LoopLines("a\x1A\nb"), Lines({"a\x1A", "b"}));  // not at the start of the line
    EXPECT_EQ(LoopLines("a\n\r\x1A\nb"), Lines({"a", "\x1A", "b"}));

    // A plain read (a material block, a list) reads the line like any other.
    LineReader reader(
        "a\n\x1A"
        "b\nc");
    EXPECT_EQ(reader.next(), "a");
    EXPECT_TRUE(reader.atLoopEnd());
    EXPECT_EQ(reader.next(),
              "\x1A"
              "b");
    EXPECT_FALSE(reader.atLoopEnd());
    EXPECT_EQ(reader.next(), "c");
}

TEST(LineReading, ReadsPastTheEndAsEmptyLinesAndCountsThem) {
    LineReader reader("a\nb");
    EXPECT_EQ(reader.lineNumber(), 0);
    EXPECT_EQ(reader.next(), "a");
    EXPECT_EQ(reader.lineNumber(), 1);
    EXPECT_EQ(reader.next(), "b");
    EXPECT_EQ(reader.lineNumber(), 2);
    EXPECT_TRUE(reader.atLoopEnd());
    EXPECT_EQ(reader.next(), "");
    EXPECT_EQ(reader.lineNumber(), 3);
    EXPECT_EQ(reader.next(), "");
    EXPECT_EQ(reader.lineNumber(), 4);
}

// A file is read block by block: lines across block borders, a line longer
// than a block, and CRLF pairs split by a border read the same as in memory.
TEST(LineReading, AFileReadsTheSameAsTheSameBytesInMemory) {
    std::string bytes;
    for (int i = 0; bytes.size() < (3u << 20); ++i) {
        bytes += "\t\t\t\t" + std::to_string(i) + " " + std::to_string(i * 7) + " 0.5,";
        bytes += (i % 3 == 0) ? "\r\n" : (i % 7 == 0 ? "\r\r\n" : "\n");
        if (i == 20000) bytes += std::string(2500000, 'x') + "\r\n";
        if (i == 30000) bytes += "a\rb\x1A\n";
    }
    bytes += "last line without end\r";
    const test::ScratchFolder dir;
    test::WriteFile(dir / "blocks.wrl", bytes);
    InputFile file((dir / "blocks.wrl").string());
    LineReader from_file(file);
    LineReader from_memory(bytes);
    std::size_t count = 0;
    while (!from_memory.atLoopEnd()) {
        ASSERT_FALSE(from_file.atLoopEnd()) << "line " << count + 1;
        const std::string expected(from_memory.next());
        ASSERT_EQ(from_file.next(), expected) << "line " << count + 1;
        ++count;
    }
    EXPECT_TRUE(from_file.atLoopEnd());
    EXPECT_EQ(from_file.next(), "");
    EXPECT_EQ(from_file.lineNumber(), from_memory.lineNumber() + 1);
    EXPECT_GT(count, 25000u);
}

TEST(LineReading, CountsTheRowsOfAListAheadWithoutReadingThem) {
    struct Case {
        const char* text;  // what follows the trigger line
        int64_t rows;
    };
    const Case cases[] = {
        {"    1 2 3\nnext\n", 1},
        {"    1 2 3,\n    4 5 6\n]\n", 2},
        {"    1 2 3,\r\n    4 5 6,\r\n    7 8 9\r\n", 3},
        {"    1 2 3,\n    4 5 6[\n    7 8 9\n", 3},
        {"    1 2 3,\n]\n", 2},         // a short line ends the count: its row fails
        {"    1 2 3,\n    4 5 6,", 3},  // the input ends inside the list
        {"    1 2 3,\n", 2},
        {"", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = std::string("point [\n") + c.text;
        LineReader reader(text);
        reader.next();
        EXPECT_EQ(reader.countListRowsAhead(9), c.rows);
        EXPECT_EQ(reader.lineNumber(), 1);
        EXPECT_EQ(reader.next(), std::string_view(c.text).substr(0, std::string_view(c.text).find_first_of("\r\n")));
    }
}

// Past the block in memory the count goes on in the file itself.
TEST(LineReading, CountsRowsAheadAcrossTheBlocksOfAFile) {
    std::string bytes = "\t\tcoordIndex [\r\n";
    const int rows = 250000;  // about 4 MB of rows
    for (int i = 0; i < rows; ++i)
        bytes += "\t\t\t" + std::to_string(i) + ", 1, 2, -1" + (i + 1 < rows ? ",\r\n" : "\r\n");
    bytes += "\t\t]\r\n";
    const test::ScratchFolder dir;
    test::WriteFile(dir / "count-ahead.wrl", bytes);
    InputFile file((dir / "count-ahead.wrl").string());
    LineReader reader(file);
    reader.next();
    EXPECT_EQ(reader.countListRowsAhead(14), rows);
    EXPECT_EQ(reader.next(), "\t\t\t0, 1, 2, -1,");
    for (int i = 1; i < 100000; ++i) reader.next();
    EXPECT_EQ(reader.countListRowsAhead(14), rows - 100000);
    EXPECT_EQ(reader.next(), "\t\t\t100000, 1, 2, -1,");
}

}  // namespace
}  // namespace mesharo
