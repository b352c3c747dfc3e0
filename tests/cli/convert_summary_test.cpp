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

// A KiCad part, not in the exporter layout: every output reads it in one step.
TEST(ConvertSummary, AFileFromAnotherExporterIsReadInOneStep) {
    const std::string folder = MESHARO_REAL_SAMPLES;
    const std::string note = "kicad_stepup_sot223_8.wrl: note: not in the exporter layout; read as general VRML97\n";
    const std::string out_dir = ::testing::TempDir() + "convert_one_step_" + std::to_string(::getpid());
    struct Case {
        std::string args;
        std::string out_starts;
    };
    const Case cases[] = {
        {"--summary", "{\n  \"parts\": [\n"},
        {"-l -", "glMaterialfv (GL_FRONT, GL_DIFFUSE, "},
        {"-o -", ""},
        {"--out-dir " + Quote(out_dir), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ConvertRun run = Convert(c.args + " kicad_stepup_sot223_8.wrl", folder);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err, note);
        EXPECT_EQ(run.out.substr(0, c.out_starts.size()), c.out_starts);
        EXPECT_EQ(run.out.empty(), c.args.starts_with("--out-dir"));
    }
    EXPECT_NE(ReadFile(out_dir + "/kicad_stepup_sot223_8.txt").find("glVertex3f ("), std::string::npos);

    // --strict reads the layout only, and says how to rewrite the file.
    const ConvertRun strict = Convert("--strict --summary kicad_stepup_sot223_8.wrl", folder);
    EXPECT_EQ(strict.exit_code, 1);
    EXPECT_EQ(strict.out, "");
    EXPECT_EQ(strict.err,
              "kicad_stepup_sot223_8.wrl:22: Material block before the first \"appearance DEF\" line: the file is not "
              "in the exporter layout (rewrite it with: mesharo-convert --normalize IN.wrl -o OUT.wrl)\n");
    // A layout file reads the same with or without --strict, and with no note.
    const ConvertRun layout = Convert("--strict --summary two-parts.wrl", MESHARO_EXAMPLES);
    EXPECT_EQ(layout.exit_code, 0);
    EXPECT_EQ(layout.err, "");
    EXPECT_EQ(layout.out, ReadFile(Data("two-parts.summary.json")));
}

TEST(ConvertSummary, InlinePartsAreReadUnlessTurnedOff) {
    const std::string folder = std::string(MESHARO_TEST_DATA) + "/inline";
    const std::string note = "board.wrl: note: not in the exporter layout; read as general VRML97\n";
    const ConvertRun run = Convert("--summary board.wrl", folder);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, note + "board.wrl:14: warning: Inline \"parts/no-such-chip.wrl\" is not read: File not found\n");
    EXPECT_NE(run.out.find("\"defName\": \"Resistor\",\n      \"triangleCount\": 2,"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"defName\": \"Chip\",\n      \"triangleCount\": 2,"), std::string::npos) << run.out;

    const ConvertRun off = Convert("--no-inline --summary board.wrl", folder);
    EXPECT_EQ(off.exit_code, 0);
    EXPECT_EQ(off.err, note +
                           "board.wrl:7: warning: Inline nodes are skipped: the converter does not open the files they "
                           "name (3 times)\n"
                           "board.wrl: warning: the file gives no triangles: nothing in it is drawn as faces\n");
    EXPECT_EQ(off.out, "{\n  \"parts\": []\n}\n");
}

TEST(ConvertSummary, ProgressGoesToStandardErrorOnlyWhenItIsATerminalOrAsked) {
    const std::string example = Quote(std::string(MESHARO_EXAMPLES) + "/two-parts.wrl");
    // Standard error is a file here: no progress unless asked.
    EXPECT_EQ(Convert("--summary " + example).err, "");
    EXPECT_EQ(Convert("--no-progress --summary " + example).err, "");
    const ConvertRun asked = Convert("--progress --summary " + example);
    EXPECT_EQ(asked.exit_code, 0);
    EXPECT_NE(asked.err.find("two-parts.wrl: reading 100%"), std::string::npos) << asked.err;
    EXPECT_TRUE(asked.err.ends_with("\r\x1b[K")) << asked.err;  // and the line is cleared at the end
    // The note comes first, on a line of its own; then the stages of the rewrite.
    const ConvertRun general = Convert("--progress --summary kicad_stepup_sot223_8.wrl", MESHARO_REAL_SAMPLES);
    EXPECT_TRUE(general.err.starts_with("kicad_stepup_sot223_8.wrl: note: not in the exporter layout; read as general "
                                        "VRML97\n\r\x1b[Kkicad_stepup_sot223_8.wrl: reading "))
        << general.err;
    EXPECT_TRUE(general.err.ends_with("\r\x1b[Kkicad_stepup_sot223_8.wrl: reading as general VRML97\r\x1b["
                                      "Kkicad_stepup_sot223_8.wrl: importing\r\x1b[K"))
        << general.err;
    EXPECT_EQ(Convert("--progress --no-progress --summary " + example).exit_code, 2);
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
