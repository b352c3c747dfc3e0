// What the importer says when a file does not fit, where it says it, and what
// it leaves behind.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "import_test_support.h"
#include "layout/vrml_import.h"
#include "support/scratch_folder.h"

namespace mesharo {
namespace {

using test::ExpectConsistent;
using test::Failure;
using test::FailureOf;
using test::FloatError;
using test::IntegerError;
using test::Layout;
using test::Lines;

const char* const kHeader = "\tappearance DEF Red Appearance {";
// The text names no command: the window shows it too.
const std::string kBeforeFirstPart =
    " before the first \"appearance DEF\" line: the file is not in the exporter layout";

// A part with the square's four points and normals (lines 1 to 11).
std::string PartWithSquare() {
    return Lines({kHeader, "\t\t\tpoint [", "\t\t\t\t0 0 0,", "\t\t\t\t10 0 0,", "\t\t\t\t10 10 0,", "\t\t\t\t0 10 0",
                  "\t\t\tvector [", "\t\t\t\t0 0 1,", "\t\t\t\t0 0 1,", "\t\t\t\t0 0 1,", "\t\t\t\t0 0 1"});
}

// One text that must fail. `what` labels the case in the test output, and `expected` is compared
// whole: the kind of error, the exact message and the line.
struct ErrorCase {
    const char* what;
    std::string text;
    Failure expected;
};

// Each case fails as it expects, and `left` checks the model the failure left.
void ExpectFailures(std::span<const ErrorCase> cases, void (*left)(const TModel&) = ExpectConsistent) {
    // Each case gets a fresh model, so parts left by one failure cannot satisfy or spoil the check
    // of the next. `left` is a plain function pointer, so a lambda passed for it must capture
    // nothing.
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        TModel model;
        EXPECT_EQ(FailureOf(model, c.text), c.expected);
        left(model);
    }
}

// On colour lines the numbers start at a fixed character, whatever word stands before them. A
// diffuse line's start at character 17, behind three tabs and "diffuseColor "; the header
// "\tappearance DEF diffuse1 ..." also has 16 characters before its name, hence the piece
// "diffuse1". With the emissive line missing, "ambientIntensity" is read in its place: skipping
// three tabs and the 14 characters of "emissiveColor " leaves "ty". The last number takes the rest
// of the line, which gives "0 x" and "0.2 x". A file that ends too early fails on the line after
// its last, with an empty piece.
TEST(ImportErrors, NumberRuleFailuresNameThePieceAndTheLine) {
    // Point rows are read from character 5 and split at single blanks, so a doubled or leading
    // blank gives an empty piece, and "1 2 3 4" leaves "3 4" as the third number. A row that ends
    // in a comma makes the next line a row too, even one that holds only the closing bracket. In
    // an index row the third corner is what remains before the last four characters, normally ",
    // -1": "0, 1, 2, 3, -1" gives "2, 3", and a bracket after the -1 shifts the cut by one, giving
    // "0,". 4294967296 is 2 to the power 32, one more than 32 bits can hold.
    const ErrorCase cases[] = {
        {"two blanks between numbers", Lines({kHeader, "\t\t\tdiffuseColor 0.8  0.4 0"}), FloatError("", 2)},
        {"a tab before a number", Lines({kHeader, "\t\t\tdiffuseColor 0.8 \t0.4 0"}), FloatError("\t0.4", 2)},
        {"a comma after a number", Lines({kHeader, "\t\t\tdiffuseColor 0.8, 0.4, 0"}), FloatError("0.8,", 2)},
        {"a missing number", Lines({kHeader, "\t\t\tdiffuseColor 0.8 0.4"}), FloatError("", 2)},
        {"text after the third number", Lines({kHeader, "\t\t\tdiffuseColor 0.8 0.4 0 x"}), FloatError("0 x", 2)},
        {"a header whose name holds diffuse", Lines({"\tappearance DEF diffuse1 Appearance {"}),
         FloatError("diffuse1", 1)},
        {"the file ends after the diffuse line", Lines({kHeader, "\t\t\tdiffuseColor 0.8 0.4 0"}), FloatError("", 3)},
        {"the file ends without a line end", std::string(kHeader) + "\n\t\t\tdiffuseColor 0.8 0.4 0",
         FloatError("", 3)},
        {"a closing brace in place of the shininess line",
         Lines({kHeader, "\t\t\tdiffuseColor 0.8 0.4 0", "\t\t\tspecularColor 0.5 0.5 0.5", "\t\t\temissiveColor 0 0 0",
                "\t\t\tambientIntensity 0.2", "\t\t}"}),
         FloatError("", 6)},
        {"a missing emissive line",
         Lines({kHeader, "\t\t\tdiffuseColor 0.8 0.4 0", "\t\t\tspecularColor 0.5 0.5 0.5",
                "\t\t\tambientIntensity 0.2"}),
         FloatError("ty", 4)},
        {"text after a single number",
         Lines({kHeader, "\t\t\tdiffuseColor 0.8 0.4 0", "\t\t\tspecularColor 0.5 0.5 0.5", "\t\t\temissiveColor 0 0 0",
                "\t\t\tambientIntensity 0.2 x"}),
         FloatError("0.2 x", 5)},
        {"a closing bracket on the last point row",
         Lines({kHeader, "\t\t\tpoint [", "\t\t\t\t0 0 0,", "\t\t\t\t0 10 0]"}), FloatError("0]", 4)},
        {"a last point row that goes on", Lines({kHeader, "\t\t\tpoint [", "\t\t\t\t0 0 0,", "\t\t\t]"}),
         FloatError("", 4)},
        {"an empty list over two lines", Lines({kHeader, "\t\t\tvector [", "\t\t\t]"}), FloatError("", 3)},
        {"four numbers on a point row", Lines({kHeader, "\t\t\tpoint [", "\t\t\t\t1 2 3 4"}), FloatError("3 4", 3)},
        {"two numbers on a point row", Lines({kHeader, "\t\t\tpoint [", "\t\t\t\t1 2"}), FloatError("", 3)},
        {"a texture coordinate list", Lines({kHeader, "\t\t\tpoint [", "\t\t\t\t0.5 0.5,", "\t\t\t\t1 1"}),
         FloatError("", 3)},
        {"two blanks between x and y", Lines({kHeader, "\t\t\tpoint [", "\t\t\t\t1  2 3"}), FloatError("", 3)},
        {"a blank at character 5", Lines({kHeader, "\t\t\tpoint [", "\t\t\t\t 1 2 3"}), FloatError("", 3)},
        {"a tab at character 5", Lines({kHeader, "\t\t\tpoint [", "\t\t\t\t\t1 2 3"}), FloatError("\t1", 3)},
        {"the file ends inside a list", Lines({kHeader, "\t\t\tpoint [", "\t\t\t\t1 2 3,"}), FloatError("", 4)},
        {"a closing bracket on the last index row",
         PartWithSquare() + Lines({"\t\tcoordIndex [", "\t\t\t2, 3, 0, -1]"}), IntegerError("0,", 13)},
        {"a four-corner index row", PartWithSquare() + Lines({"\t\tcoordIndex [", "\t\t\t0, 1, 2, 3, -1"}),
         IntegerError("2, 3", 13)},
        {"a two-corner index row", PartWithSquare() + Lines({"\t\tcoordIndex [", "\t\t\t0, 1, -1"}),
         IntegerError("", 13)},
        {"a blank behind an index", PartWithSquare() + Lines({"\t\tcoordIndex [", "\t\t\t0 , 1, 2, -1"}),
         IntegerError("0 ", 13)},
        {"an index beyond 32 bits", PartWithSquare() + Lines({"\t\tcoordIndex [", "\t\t\t0, 1, 4294967296, -1"}),
         IntegerError("4294967296", 13)},
        {"the file ends inside an index list", PartWithSquare() + Lines({"\t\tcoordIndex [", "\t\t\t0, 1, 2, -1,"}),
         IntegerError("", 14)},
    };
    ExpectFailures(cases);
}

TEST(ImportErrors, BlocksBeforeTheFirstPartAreRefused) {
    const ErrorCase cases[] = {
        {"a material block",
         Lines({"Viewpoint {", "}", "Shape {", "\tappearance Appearance {", "\t\tmaterial Material {",
                "\t\t\tdiffuseColor 0.8 0.4 0"}),
         Layout("Material block" + kBeforeFirstPart, 6)},
        {"a point list", Lines({"#VRML V2.0 utf8", "\t\t\tpoint [", "\t\t\t\t0 0 0"}),
         Layout("Point list" + kBeforeFirstPart, 2)},
        {"a point list that goes on after its first point", Lines({"coord Coordinate { point [ 1 2 3,", "4 5 6 ]"}),
         Layout("Point list" + kBeforeFirstPart, 1)},
        {"a vector list", Lines({"\t\t\tvector [", "\t\t\t\t0 0 1"}), Layout("Vector list" + kBeforeFirstPart, 1)},
        {"a coordIndex list", Lines({"", "", "\t\tcoordIndex [", "\t\t\t0, 1, 2, -1"}),
         Layout("coordIndex list" + kBeforeFirstPart, 3)},
    };
    // Stricter than the default check: a refused block must not have made a part to hold its data,
    // so the model has to be empty and not merely consistent.
    ExpectFailures(cases, [](const TModel& model) {
        EXPECT_EQ(model.DetailCount, 0);
        EXPECT_TRUE(model.Details.empty());
    });
}

// A trigger line that reads no row touches nothing, also before any part.
TEST(ImportErrors, TriggersWithoutRowsBeforeTheFirstPartAreHarmless) {
    // Here the brackets close on the trigger line itself, so no row follows and the missing part
    // does not matter. The same kinds of line with the list left open are refused in the test
    // above. The square part behind them shows that reading goes on normally and that the stray
    // lines added neither a part nor a triangle.
    TModel model;
    const std::string text = Lines({"DEF Cam Viewpoint {", "\tpoint [ 0 0 0 ]", "\tvector [ ]", "\tcoordIndex [ ]"}) +
                             PartWithSquare() + Lines({"\t\tcoordIndex [", "\t\t\t0, 1, 2, -1"});
    EXPECT_EQ(FailureOf(model, text).kind, "none");
    ASSERT_EQ(model.DetailCount, 1);
    EXPECT_EQ(model.Details[0].TriangleCount, 1);
}

// A bad corner is reported at its own row, but a list missing from the part is reported at the
// coordIndex line, since no single row is to blame. Corners must lie from 0 to the row count less
// one, so 4 is already out of range for the square's four points. Only the first corner of a row
// picks the normal: with one normal, "0, 1, 2" passes although corners 1 and 2 have none, and "1,
// 2, 0" on the next row fails. Point and vector lists do not carry over to the next part.
TEST(ImportErrors, TrianglesThatCannotBeMadeNameTheIndexAndTheList) {
    const ErrorCase cases[] = {
        {"a corner past the point list",
         PartWithSquare() + Lines({"\t\tcoordIndex [", "\t\t\t0, 1, 2, -1,", "\t\t\t0, 2, 7, -1"}),
         Layout("Corner index 7 is out of range: the point list has 4 rows", 14)},
        {"a corner of -1", PartWithSquare() + Lines({"\t\tcoordIndex [", "\t\t\t0, -1, 2, -1"}),
         Layout("Corner index -1 is out of range: the point list has 4 rows", 13)},
        {"a corner equal to the row count", PartWithSquare() + Lines({"\t\tcoordIndex [", "\t\t\t4, 1, 2, -1"}),
         Layout("Corner index 4 is out of range: the point list has 4 rows", 13)},
        {"a first corner past the vector list",
         Lines({kHeader, "\t\t\tpoint [", "\t\t\t\t0 0 0,", "\t\t\t\t1 0 0,", "\t\t\t\t0 1 0", "\t\t\tvector [",
                "\t\t\t\t0 0 1", "\t\tcoordIndex [", "\t\t\t0, 1, 2, -1,", "\t\t\t1, 2, 0, -1"}),
         Layout("First-corner index 1 has no normal: the vector list has 1 row", 10)},
        {"a point list emptied by a Viewpoint line",
         PartWithSquare() + Lines({"\tViewpoint {", "\t\tcoordIndex [", "\t\t\t0, 1, 2, -1"}),
         Layout("Corner index 0 is out of range: the point list has 0 rows", 14)},
        {"a part with no point list of its own",
         PartWithSquare() + Lines({"\tappearance DEF Blue Appearance {", "\t\tcoordIndex [", "\t\t\t0, 1, 2, -1"}),
         Layout("coordIndex list without a point list of its own part: the most recent point list was read for "
                "another part, or there is none",
                13)},
        {"a part with no vector list of its own",
         Lines({kHeader, "\t\t\tvector [", "\t\t\t\t0 0 1", "\tappearance DEF Blue Appearance {", "\t\t\tpoint [",
                "\t\t\t\t0 0 0", "\t\tcoordIndex [", "\t\t\t0, 0, 0, -1"}),
         Layout("coordIndex list without a vector list of its own part: the most recent vector list was read for "
                "another part, or there is none",
                7)},
        {"a file without any vector list",
         Lines({kHeader, "\t\t\tpoint [", "\t\t\t\t0 0 0", "\t\tcoordIndex [", "\t\t\t0, 0, 0, -1"}),
         Layout("coordIndex list without a vector list of its own part: the most recent vector list was read for "
                "another part, or there is none",
                4)},
        // The rows are all read first: a bad number further down is the error.
        {"a bad number after a bad corner",
         PartWithSquare() +
             Lines({"\t\tcoordIndex [", "\t\t\t0, 9, 2, -1,", "\t\t\t0, 1, 2, -1,", "\t\t\t0, 1, x, -1"}),
         IntegerError("x", 15)},
    };
    ExpectFailures(cases);
}

// After any failure every part's TriangleCount is the length of its lists:
// the failing list is taken back whole, earlier lists stay.
TEST(ImportErrors, AFailedListIsTakenBackAndEarlierTrianglesStay) {
    // The 5000 good rows come before the bad one, so a failure that kept what had been read so far
    // would show up as thousands of extra triangles.
    std::string long_list;
    for (int i = 0; i < 5000; ++i) long_list += "\t\t\t0, 1, 2, -1,\n";
    const std::string earlier =
        PartWithSquare() + Lines({"\t\tcoordIndex [", "\t\t\t0, 1, 2, -1,", "\t\t\t2, 3, 0, -1"});
    const std::string endings[] = {
        "\t\t\t0, 1, 9, -1\n",  // a corner out of range in the last row
        "\t\t\t0, 1, 2, x\n",   // an index row that ends the list wrongly
        "\t\t\t0, 1, y, -1\n",  // a bad number in the last row
    };
    for (const std::string& ending : endings) {
        SCOPED_TRACE(ending);
        TModel model;
        const Failure failure = FailureOf(model, earlier + "\t\tcoordIndex [\n" + long_list + ending);
        EXPECT_NE(failure.kind, "none");
        EXPECT_EQ(failure.line, 15 + 5000 + 1);
        ASSERT_EQ(model.DetailCount, 1);
        EXPECT_EQ(model.Details[0].TriangleCount, 2);
        ExpectConsistent(model);
        // The second row of the earlier list is "2, 3, 0", and point 2 of the square is 10 10 0.
        // This checks that the kept triangles still hold their own corners, not just that their
        // count is right.
        EXPECT_EQ(model.Details[0].VertexA[1], (TVec3{10, 10, 0}));
    }
}

TEST(ImportErrors, PartsMadeBeforeTheErrorStay) {
    TModel model;
    const std::string text =
        PartWithSquare() + Lines({"\t\tcoordIndex [", "\t\t\t0, 1, 2, -1", "\tappearance DEF Blue Appearance {",
                                  "\t\t\tdiffuseColor 0.1 0.2 0.3", "\t\t\tspecularColor 1 1"});
    EXPECT_EQ(FailureOf(model, text), FloatError("", 16));
    ASSERT_EQ(model.DetailCount, 2);
    ASSERT_EQ(model.Details.size(), 2u);
    EXPECT_EQ(model.Details[0].TriangleCount, 1);
    EXPECT_EQ(model.Details[1].DefName, "Blue");
    // Blue's diffuse line was read without error, yet its Diffuse still holds a single default
    // colour: values from a material block that fails further down do not reach the part.
    EXPECT_EQ(model.Details[1].Diffuse, std::vector<TRGBA>(1));
}

TEST(ImportErrors, FixtureFiles) {
    struct Case {
        const char* file;
        Failure expected;
    };
    // These go through ImportVrml and a file on disk, where the tables above pass text directly;
    // message and line must come out in the same form.
    const Case cases[] = {
        {"bad-number-in-diffuse.wrl", FloatError("0.8,", 4)},
        {"corner-index-out-of-range.wrl", Layout("Corner index 7 is out of range: the point list has 4 rows", 17)},
        {"material-before-first-part.wrl", Layout("Material block" + kBeforeFirstPart, 8)},
        {"file-ends-inside-material-block.wrl", FloatError("", 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TModel model;
        // Stays "none" if the import succeeds, which then fails the comparison below. Any
        // exception other than the two kinds caught here leaves the test body and fails the test.
        Failure failure{"none", "", 0};
        try {
            ImportVrml(model, test::DataPath(c.file));
        } catch (const ConvertError& e) {
            failure = {"ConvertError", e.what(), e.line()};
        } catch (const LayoutError& e) {
            failure = {"LayoutError", e.what(), e.line()};
        }
        EXPECT_EQ(failure, c.expected);
        ExpectConsistent(model);
    }
}

TEST(ImportErrors, FilesThatCannotBeOpened) {
    const test::ScratchFolder scratch;
    const std::string folder = scratch.string();
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {folder + "/missing.wrl", "File not found"},
        {folder + "/no-such-folder/missing.wrl", "Invalid filename"},
        {folder, folder + " is a folder, not a model file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TModel model;
        // Fills the model first, so that finding it empty after the failed import proves that the
        // old parts were removed.
        ImportVrml(model, test::DataPath("two-geometries-with-reuse.wrl"));
        try {
            ImportVrml(model, c.path);
            FAIL() << "no error";
        } catch (const IoError& e) {
            EXPECT_EQ(e.what(), c.message);
            EXPECT_EQ(e.line(), 0);
        }
        // The list is emptied before the file is opened.
        EXPECT_EQ(model.DetailCount, 0);
        EXPECT_TRUE(model.Details.empty());
    }
}

// Real files of other exporters: none is in the exporter layout, so each
// either ends with a clear error on a line of its own or gives no parts.
TEST(ImportErrors, RealWorldFilesFailCleanly) {
    const std::filesystem::path folder = std::filesystem::path(MESHARO_REAL_SAMPLES);

    TModel car;
    Failure failure{"none", "", 0};
    try {
        ImportVrml(car, (folder / "vrealm_car_on_bump.wrl").string());
    } catch (const LayoutError& e) {
        // The expected line, 82, belongs to the sample file itself, so editing or replacing that
        // file changes it.
        failure = {"LayoutError", e.what(), e.line()};
    }
    EXPECT_EQ(failure, Layout("Material block" + kBeforeFirstPart, 82));

    TModel crystal;
    try {
        ImportVrml(crystal, (folder / "drawxtl_be4oteo6.wrl").string());
        ADD_FAILURE() << "drawxtl_be4oteo6.wrl imported";
    } catch (const LayoutError& e) {
        EXPECT_EQ(std::string(e.what()), "Point list" + kBeforeFirstPart);
        EXPECT_EQ(e.line(), 19);
    }

    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // The comparison is case-sensitive and the folder's subfolders are not entered.
        if (entry.path().extension() != ".wrl") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        TModel model;
        try {
            ImportVrml(model, entry.path().string());
        } catch (const MesharoError& e) {
            EXPECT_GT(e.line(), 0) << e.what();
        }
        // Runs after success and failure alike: a refused file must also leave a model whose parts
        // and lists agree.
        ExpectConsistent(model);
    }
    // Without this, a folder holding no .wrl files would let the loop pass without checking
    // anything.
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace mesharo
