// mesharo-convert --summary, run as a user runs it.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

struct ConvertRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

// Runs the converter with `args` (already quoted as needed), from `folder` if given.
ConvertRun Convert(const std::string& args, const std::string& folder = "") {
    // CTest runs the cases side by side: each writes files of its own.
    const std::string stem = ::testing::TempDir() + "convert_summary_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                             std::to_string(::getpid());
    const std::string out = stem + ".out";
    const std::string err = stem + ".err";
    std::string command = Quote(MESHARO_CONVERT) + " " + args + " >" + Quote(out) + " 2>" + Quote(err);
    if (!folder.empty()) command = "cd " + Quote(folder) + " && " + command;
    const int status = std::system(command.c_str());
    ConvertRun run;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
}

std::string Data(const std::string& name) { return std::string(MESHARO_TEST_DATA) + "/import/" + name; }

TEST(ConvertSummary, TheBundledExample) {
    const ConvertRun run = Convert("--summary two-parts.wrl", MESHARO_EXAMPLES);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, ReadFile(Data("two-parts.summary.json")));
}

TEST(ConvertSummary, NumbersAreTheShortestTextsThatReadBack) {
    const ConvertRun run = Convert("--summary " + Quote(Data("two-geometries-with-reuse.wrl")));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The float 0.1 widened to double, the doubles as written in the file.
    EXPECT_NE(run.out.find("\"shininess\": 0.10000000149011612,"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"diffuse\": [0.8, 0.4, 0, 1],"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"color\": 32766,"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"name\": \"Name1\",\n      \"defName\": \"Blue\",\n      \"triangleCount\": 0,\n"
                           "      \"pointCount\": 0,\n      \"normalCount\": 0,\n      \"color\": 0,\n"
                           "      \"material\": null\n"),
              std::string::npos)
        << run.out;
}

TEST(ConvertSummary, NamesAreWindows1251BytesShownAsUtf8AndEscaped) {
    const ConvertRun run = Convert("--summary " + Quote(Data("windows-1251-names.wrl")));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("\"defName\": \"Деталь\","), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"defName\": \"q\\\"b\\\\s\","), std::string::npos) << run.out;
}

TEST(ConvertSummary, AFileWithoutPartsGivesAnEmptyList) {
    const std::string path = ::testing::TempDir() + "convert_summary_no_parts_" + std::to_string(::getpid()) + ".wrl";
    std::ofstream(path) << "#VRML V2.0 utf8\nViewpoint {\n}\n";
    const ConvertRun run = Convert("--summary " + Quote(path));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "{\n  \"parts\": []\n}\n");
}

// JSON has no infinity: a shininess past the largest float is written as null.
TEST(ConvertSummary, ValuesWithoutAJsonNumberAreNull) {
    const std::string path = ::testing::TempDir() + "convert_summary_huge_" + std::to_string(::getpid()) + ".wrl";
    std::ofstream(path) << "\tappearance DEF Red Appearance {\n\t\t\tdiffuseColor 1e300 0 0\n"
                           "\t\t\tspecularColor 0 0 0\n\t\t\temissiveColor 0 0 0\n\t\t\tambientIntensity 0\n"
                           "\t\t\tshininess 1e39\n\t\t\ttransparency -1e39\n";
    const ConvertRun run = Convert("--summary " + Quote(path));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("\"diffuse\": [1e+300, 0, 0, 1],"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"shininess\": null,\n        \"transparency\": null\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"color\": 0,"), std::string::npos) << run.out;
}

TEST(ConvertSummary, ImportErrorsNameTheFileAndTheLine) {
    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"bad-number-in-diffuse.wrl", ":4: '0.8,' is not a valid floating point value\n"},
        {"corner-index-out-of-range.wrl", ":17: Corner index 7 is out of range: the point list has 4 rows\n"},
        // Not in the exporter layout, so read as general VRML97: the cut-off file is the error.
        {"material-before-first-part.wrl",
         ": note: not in the exporter layout; read as general VRML97\n"
         "material-before-first-part.wrl:10: the file ends inside the Material node that starts on line 7\n"},
        {"file-ends-inside-material-block.wrl", ":5: '' is not a valid floating point value\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ConvertRun run = Convert(std::string("--summary ") + c.file, std::string(MESHARO_TEST_DATA) + "/import");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string(c.file) + c.message);
    }
}

TEST(ConvertSummary, FilesThatCannotBeOpened) {
    const ConvertRun missing = Convert("--summary missing.wrl", ::testing::TempDir());
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err, "missing.wrl: File not found\n");
    const ConvertRun folder = Convert("--summary " + Quote(::testing::TempDir()));
    EXPECT_EQ(folder.exit_code, 1);
    EXPECT_EQ(folder.err, ::testing::TempDir() + ": File access denied\n");
}

TEST(ConvertSummary, UsageErrorsExitWithTwo) {
    const std::string example = Quote(std::string(MESHARO_EXAMPLES) + "/two-parts.wrl");
    for (const std::string& args : {std::string(""), std::string("--summary"), example, "--summary --no-such-option " + example,
                                    "--summary " + example + " " + example}) {
        SCOPED_TRACE(args);
        const ConvertRun run = Convert(args);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("Usage:"), std::string::npos) << run.err;
    }
    const ConvertRun help = Convert("--help");
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("--summary"), std::string::npos);
}

}  // namespace
