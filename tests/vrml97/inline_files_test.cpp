// Inline nodes: read from the model's folder under the transforms where they
// stand, and every way out of that folder refused with one warning.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../hostile/hostile_support.h"
#include "normalize_test_support.h"
#include "read/read_model.h"

namespace mesharo {
namespace {

namespace fs = std::filesystem;

// What a scene whose Inline nodes all stay unread says besides.
const ReadWarning kNoTriangles{"the file gives no triangles: nothing in it is drawn as faces", 0};

std::string InlineData(const std::string& name) { return std::string(MESHARO_TEST_DATA) + "/inline/" + name; }

// The corners of every triangle of the part whose diffuse red is `red`.
std::vector<TVec3> CornersOfPart(const TModel& model, double red) {
    // Corners come out three to a triangle in A, B, C order, so the comparison also fixes the
    // winding. A colour that matches no part gives an empty list, which ExpectCorners then reports
    // as a wrong size.
    std::vector<TVec3> corners;
    for (const TDetail& part : model.Details) {
        // The comparison is exact, so the caller must pass the very double the reader stores. The
        // empty check has to come first because element 0 is read right after it.
        if (part.Diffuse.empty() || part.Diffuse[0].r != red) continue;
        for (std::size_t t = 0; t < part.VertexA.size(); ++t) {
            corners.push_back(part.VertexA[t]);
            corners.push_back(part.VertexB[t]);
            corners.push_back(part.VertexC[t]);
        }
    }
    return corners;
}

void ExpectCorners(const std::vector<TVec3>& got, const std::vector<TVec3>& expected) {
    // The sizes must agree before the loop indexes both lists. A fatal failure here only leaves
    // this helper; the calling test goes on.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE("corner " + std::to_string(k));
        // A quarter turn leaves rounding residue, since the cosine of a half pi is not exactly 0
        // in doubles, so the corners are compared with a tolerance.
        EXPECT_NEAR(got[k].x, expected[k].x, 1e-9);
        EXPECT_NEAR(got[k].y, expected[k].y, 1e-9);
        EXPECT_NEAR(got[k].z, expected[k].z, 1e-9);
    }
}

TEST(Inline, TheBoardPlacesItsPartsFromItsSubfolder) {
    TModel model;
    const ReadOutcome outcome = ReadModel(model, InlineData("board.wrl"));
    EXPECT_TRUE(outcome.rewritten);
    // Shapes count placements: two of the resistor and one of the chip. The resistor's two
    // placements share one part, which is why Details holds only 2. For the turned one, corner (1,
    // 0, 0) goes to (0, 1, 0) and then, moved by -10, to (-10, 1, 0).
    EXPECT_EQ(outcome.shapes, 3u);
    // The resistor twice: moved right, and turned a quarter about z then moved left.
    ExpectCorners(CornersOfPart(model, 0.2),
                  {{10, 0, 0}, {11, 0, 0}, {10, 1, 0}, {-10, 0, 0}, {-10, 1, 0}, {-11, 0, 0}});
    // The chip from the gzip file, whose first url is missing.
    ExpectCorners(CornersOfPart(model, 0.1), {{0, 0, 3}, {2, 0, 3}, {2, 2, 3}, {0, 0, 3}, {2, 2, 3}, {0, 2, 3}});
    EXPECT_EQ(model.Details.size(), 2u);
    // A url that cannot be opened costs one warning, and the node's next url is still tried.
    EXPECT_EQ(outcome.warnings,
              (std::vector<ReadWarning>{{"Inline \"parts/no-such-chip.wrl\" is not read: File not found", 14}}));
}

TEST(Inline, TurnedOffEachInlineIsSkippedWithAWarning) {
    TModel model;
    ReadOptions options;
    options.inlines = false;
    const ReadOutcome outcome = ReadModel(model, InlineData("board.wrl"), options);
    EXPECT_TRUE(model.Details.empty());
    // The three skips fold into one warning with a count, and the warning about the empty result
    // follows it; the order matters in this comparison.
    EXPECT_EQ(
        outcome.warnings,
        (std::vector<ReadWarning>{
            {"Inline nodes are skipped: the converter does not open the files they name (3 times)", 7}, kNoTriangles}));
}

TEST(Inline, ACycleIsRefusedWhereItCloses) {
    TModel model;
    const ReadOutcome outcome = ReadModel(model, InlineData("cycle/a.wrl"));
    // Refusing the link that closes the cycle keeps the geometry already read.
    EXPECT_EQ(test::TriangleTotal(model), 1);
    // The text names the place inside b.wrl where the cycle closes, while the separate number 3 is
    // the line of the outer file whose Inline led there.
    EXPECT_EQ(
        outcome.warnings,
        (std::vector<ReadWarning>{{"b.wrl:2: Inline \"a.wrl\" is not read: the file inlines itself (a cycle)", 3}}));
}

// A folder with a model inside it and a file outside it that must never be read.
struct Escape {
    // Members are initialised in the order they are declared, so scratch must stay first: the
    // paths below are built from it.
    test::ScratchFolder scratch;
    fs::path folder = scratch.path();
    fs::path model = folder / "model";
    fs::path outside = folder / "outside.wrl";

    Escape() {
        // The sub folder must exist for the urls that go down into it and back up.
        fs::create_directories(model / "sub");
        // The file outside is a valid model with a box, so reading it by mistake would show up as
        // a part rather than as a read error.
        test::WriteFile(outside,
                        "#VRML V2.0 utf8\nShape { appearance Appearance { material Material { "
                        "diffuseColor 1 0 0 } } geometry Box { } }\n");
    }

    // Reads a model file holding only an Inline of `url`.
    ReadOutcome Read(const std::string& url, TModel& model_read, const ReadOptions& options = {}) {
        const fs::path file = model / "escape.wrl";
        test::WriteFile(file, "#VRML V2.0 utf8\nInline { url \"" + url + "\" }\n");
        return ReadModel(model_read, file.string(), options);
    }
};

TEST(Inline, EveryWayOutOfTheFolderIsRefusedWithOneWarning) {
    Escape escape;
    // Both links have names that stay inside the model's folder, so only following them shows
    // where they lead. The second points at the parent folder itself, which makes
    // linked/outside.wrl a real file.
    fs::create_symlink(escape.outside, escape.model / "link.wrl");
    fs::create_directory_symlink(escape.folder, escape.model / "linked");
    struct Case {
        std::string url;
        const char* why;
    };
    // The escaped cases show that the check works on the decoded path: %2e%2e becomes .. and %2F
    // becomes a leading slash. With its fragment taken off, #Viewpoint leaves an empty name.
    const Case cases[] = {
        {escape.outside.string(), "an absolute path is not read; only files in the model's folder are"},
        {"../outside.wrl", "the path leaves the model's folder"},
        {"sub/../../outside.wrl", "the path leaves the model's folder"},
        {"%2e%2e/outside.wrl", "the path leaves the model's folder"},
        {"%2Fetc/passwd", "an absolute path is not read; only files in the model's folder are"},
        {"#Viewpoint", "the url names no file"},
        {"file://" + escape.outside.string(),
         "only files in the model's folder are read, and a url with a scheme is not one"},
        {"http://example.com/outside.wrl",
         "only files in the model's folder are read, and a url with a scheme is not one"},
        {"link.wrl", "a symbolic link leads out of the model's folder"},
        {"linked/outside.wrl", "a symbolic link leads out of the model's folder"},
        {"escape.wrl", "the file inlines itself (a cycle)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        TModel model;
        const ReadOutcome outcome = escape.Read(c.url, model);
        EXPECT_TRUE(model.Details.empty());  // nothing of outside.wrl
        EXPECT_EQ(outcome.warnings,
                  (std::vector<ReadWarning>{{"Inline \"" + c.url + "\" is not read: " + c.why, 2}, kNoTriangles}));
    }
    // Going down and back up inside the folder is fine, and so are an escaped
    // character and a fragment.
    test::WriteFile(escape.model / "in side.wrl", "#VRML V2.0 utf8\nShape { geometry Box { } }\n");
    for (const char* url : {"sub/../in side.wrl", "in%20side.wrl#Top"}) {
        SCOPED_TRACE(url);
        TModel model;
        EXPECT_TRUE(escape.Read(url, model).warnings.empty());
        // A box has six faces of two triangles each, so 12 means that it was read exactly once.
        EXPECT_EQ(test::TriangleTotal(model), 12);
    }
}

TEST(Inline, NestingStopsBelowSixteenFiles) {
    Escape escape;
    // file k holds one triangle and inlines file k + 1.
    for (int k = 1; k <= 20; ++k) {
        test::WriteFile(escape.model / ("file" + std::to_string(k) + ".wrl"),
                        "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 "
                        "0, 0 1 0 ] } coordIndex [ 0 1 2 -1 ] } }\nInline { url \"file" +
                            std::to_string(k + 1) + ".wrl\" }\n");
    }
    TModel model;
    const ReadOutcome outcome = escape.Read("file1.wrl", model);
    // The outer escape.wrl is not counted in the depth: file1 is the first level and file16 the
    // sixteenth, so file17 is refused.
    EXPECT_EQ(test::TriangleTotal(model), 16);  // files 1 to 16
    ASSERT_EQ(outcome.warnings.size(), 1u);
    EXPECT_EQ(outcome.warnings[0].line, 2);
    const std::string& message = outcome.warnings[0].message;
    // Each enclosing file puts its own name and line in front, outermost first; escape.wrl is
    // given by the warning's line number instead.
    EXPECT_TRUE(message.starts_with("file1.wrl:3: file2.wrl:3: ")) << message;
    EXPECT_TRUE(
        message.ends_with("file16.wrl:3: Inline \"file17.wrl\" is not read: Inline nodes nest more than 16 "
                          "files deep"))
        << message;
}

TEST(Inline, TheBytesReadInAllHaveALimit) {
    Escape escape;
    const std::string part = "#VRML V2.0 utf8\nShape { geometry Box { } }\n";
    test::WriteFile(escape.model / "part.wrl", part);
    const std::string model_text = "#VRML V2.0 utf8\nInline { url \"part.wrl\" }\n";  // what Read writes
    for (const std::uint64_t over : {0, 1}) {
        SCOPED_TRACE(over);
        ReadOptions options;
        // The model file counts towards the limit along with what it inlines, so model_text must
        // match Read's output byte for byte. Here 42 + 43 = 85 bytes are just accepted, and a
        // limit of 84 refuses the part.
        options.inline_limits.max_bytes = model_text.size() + part.size() - over;
        TModel model;
        const ReadOutcome outcome = escape.Read("part.wrl", model, options);
        if (over == 0) {
            EXPECT_TRUE(outcome.warnings.empty());
            EXPECT_EQ(test::TriangleTotal(model), 12);
        } else {
            // The part is refused whole, with no triangles kept from it, and the message quotes
            // the limit rather than the size reached.
            EXPECT_TRUE(model.Details.empty());
            EXPECT_EQ(outcome.warnings,
                      (std::vector<ReadWarning>{{"Inline \"part.wrl\" is not read: the inlined files would pass " +
                                                     std::to_string(options.inline_limits.max_bytes) + " bytes in all",
                                                 2},
                                                kNoTriangles}));
        }
    }
}

}  // namespace
}  // namespace mesharo
