// The model made straight from the shapes of a general VRML97 file is the one
// the importer makes of the text the layout writer writes for them: the same
// parts, bits, counts, warnings and errors.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "bench/model_generator.h"
#include "io/file_io.h"
#include "normalize_test_support.h"
#include "read/file_kind.h"
#include "read/read_model.h"
#include "vrml97/inline_files.h"
#include "vrml97/model_from_shapes.h"

namespace mesharo {
namespace {

namespace fs = std::filesystem;

// What one way of reading leaves behind. Warnings gathered before a failure stay in it, and a
// failure of kind "none" means the read succeeded.
struct Reading {
    test::Failure failure;
    std::vector<test::Warning> warnings;
    LayoutSummary summary;
    TModel model;
};

// Turns the outcome of a read into a value, so that two ways can be compared even when both fail.
// The type name is kept beside the message and line. An exception that is not a MesharoError
// passes through and fails the test.
test::Failure FailureOfRead(const std::function<void()>& read) {
    try {
        read();
    } catch (const MesharoError& e) {
        return {typeid(e).name(), e.what(), e.line()};
    }
    return {"none", "", 0};
}

// Inline nodes come from the file's folder when there is a file.
std::unique_ptr<InlineFiles> InlinesFor(const std::string& path, std::string_view bytes) {
    // Null for text that has no file, which leaves Inline nodes without a folder to be looked up
    // in.
    return path.empty() ? nullptr : std::make_unique<InlineFiles>(path, bytes.size());
}

// Normalised to text and imported, as files were read before the straight way.
Reading ThroughText(std::string_view bytes, const std::string& path = {}) {
    // The result is filled in by reference from inside the lambda, so whatever was gathered before
    // an exception is still returned.
    Reading r;
    const auto inlines = InlinesFor(path, bytes);
    r.failure = FailureOfRead([&] {
        const NormalizeResult normalized = NormalizeVrml(
            bytes,
            [&](const std::string& m, int line) {
                r.warnings.push_back({m, line});
            },
            {}, inlines.get());
        // Stored before the import, so the counts are present even when the importer then refuses
        // the text.
        r.summary = normalized.summary;
        ImportVrmlText(r.model, normalized.text);
    });
    return r;
}

// The same reading without the text in between: the walk's shapes go directly into the model. Path
// and warning handling match ThroughText, which leaves the two ways as the difference under test.
Reading Straight(std::string_view bytes, const std::string& path = {}) {
    Reading r;
    const auto inlines = InlinesFor(path, bytes);
    r.failure = FailureOfRead([&] {
        // Not const, because ModelFromShapes takes the list over and empties it when it succeeds.
        std::vector<MeshShape> shapes = CollectVrmlShapes(
            bytes,
            [&](const std::string& m, int line) {
                r.warnings.push_back({m, line});
            },
            {}, inlines.get());
        r.summary = ModelFromShapes(r.model, shapes);
    });
    return r;
}

// Compares two readings of one input, with the straight one as the value under test.
void ExpectSameReading(const Reading& straight, const Reading& text) {
    EXPECT_EQ(straight.failure, text.failure);
    // ASSERT leaves this function when the counts differ, which keeps the indexing below in range.
    ASSERT_EQ(straight.warnings.size(), text.warnings.size());
    for (std::size_t k = 0; k < text.warnings.size(); ++k) {
        EXPECT_EQ(straight.warnings[k].message, text.warnings[k].message);
        EXPECT_EQ(straight.warnings[k].line, text.warnings[k].line);
    }
    // After a failure the counts may differ rightly: the text way can have stored them before the
    // importer threw, while the straight way stores them when ModelFromShapes returns.
    if (text.failure.kind == "none") {
        EXPECT_EQ(straight.summary.parts, text.summary.parts);
        EXPECT_EQ(straight.summary.shapes, text.summary.shapes);
        EXPECT_EQ(straight.summary.triangles, text.summary.triangles);
    }
    // Compared after failures as well, so what a failed read leaves in the model has to agree too.
    test::ExpectSameModel(straight.model, text.model);
}

TEST(ModelFromShapes, EveryGeneralFileGivesTheModelOfItsRewrittenText) {
    std::vector<fs::path> files;
    for (const std::string folder : {MESHARO_REAL_SAMPLES, MESHARO_TEST_DATA "/normalize", MESHARO_TEST_DATA "/ui",
                                     MESHARO_TEST_DATA "/inline", MESHARO_FUZZ_CORPUS})
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().extension() != ".md") files.push_back(entry.path());
    // The order of a directory listing is unspecified; sorting makes runs and their traces
    // comparable.
    std::sort(files.begin(), files.end());
    // Guards against passing without having tested much, as with a wrong or nearly empty folder.
    ASSERT_GT(files.size(), 60u);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const std::string text = ReadWholeFile(file.string());
        // Files that cannot be read stay in the test: both ways then have to fail with the same
        // error.
        const Reading text_way = ThroughText(text, file.string());
        ExpectSameReading(Straight(text, file.string()), text_way);

        // As the window and the converter read it: the file unpacked first,
        // and a model that failed left empty.
        const FileKind kind = WhatFileIs(file.string());
        // Other kinds of file do not go through the normaliser, so there is no text way to hold
        // ReadModel against.
        if (kind != FileKind::Vrml97 && kind != FileKind::Gzip) continue;
        std::string unpacked;
        Reading unpacked_way;
        // A failure to unpack counts as the failure of the whole read. When unpacking works, the
        // assignment below replaces this reading completely, failure included.
        unpacked_way.failure = FailureOfRead([&] { unpacked = UnpackedVrml(text); });
        if (unpacked_way.failure.kind == "none") unpacked_way = ThroughText(unpacked, file.string());
        // ThroughText may leave a partly filled model after an error, whereas ReadModel is
        // expected to leave an empty one.
        if (unpacked_way.failure.kind != "none") unpacked_way.model = TModel{};
        Reading read;
        read.failure = FailureOfRead([&] {
            const ReadOutcome outcome = ReadModel(read.model, file.string());
            for (const ReadWarning& w : outcome.warnings) read.warnings.push_back({w.message, w.line});
            // ReadOutcome's shape count is the one count carried over, so parts and triangles are
            // not compared on this route.
            read.summary.shapes = outcome.shapes;
        });
        EXPECT_EQ(read.failure, unpacked_way.failure);
        if (read.failure.kind == "none") {
            EXPECT_EQ(read.summary.shapes, unpacked_way.summary.shapes);
            // Messages are compared here without their lines; the comparison further up checks
            // both.
            ASSERT_EQ(read.warnings.size(), unpacked_way.warnings.size());
            for (std::size_t k = 0; k < read.warnings.size(); ++k)
                EXPECT_EQ(read.warnings[k].message, unpacked_way.warnings[k].message);
        }
        test::ExpectSameModel(read.model,
                              read.failure.kind == "none" ? test::Named(unpacked_way.model) : unpacked_way.model);
    }
}

TEST(ModelFromShapes, GeneratedGeneralModelsGiveTheModelOfTheirRewrittenText) {
    for (const bench::GeneratorOptions& options :
         {bench::GeneratorOptions{1, 1, 200, 0}, bench::GeneratorOptions{7, 5, 40, 2},
          bench::GeneratorOptions{3, 12, 8, 3}, bench::GeneratorOptions{11, 3, 2000, 1}}) {
        const std::string text = bench::GenerateGeneralModel(options);
        SCOPED_TRACE(std::to_string(options.parts) + " parts of " + std::to_string(options.trianglesPerPart));
        const Reading text_way = ThroughText(text);
        // Without this, a generator that produced unreadable text would pass as long as both ways
        // failed alike.
        ASSERT_EQ(text_way.failure.kind, "none");
        ExpectSameReading(Straight(text), text_way);
    }
}

// Shapes made by hand reach what no file gives the walk: the doubles at the
// edges of the range, materials equal only by ==, names the writer must
// change, and shapes whose text the writer refuses. Shapes no reader makes
// (a corner outside its points, fewer normals than points) are a reader's
// fault, refused as one, where their text would have the importer refuse it.
TEST(ModelFromShapes, HandMadeShapesGiveWhatTheirTextGives) {
    const double kMax = std::numeric_limits<double>::max();
    const double kTiny = std::numeric_limits<double>::denorm_min();
    const double kInf = std::numeric_limits<double>::infinity();
    // Builds a shape with one normal per point. The normals are the point's own numbers in another
    // order, so edge values reach the normal list too and no two corners can be mixed up
    // unnoticed.
    auto shape = [](std::string name, std::vector<TVec3> points, std::vector<TIndex3> triangles) {
        MeshShape s;
        s.name = std::move(name);
        s.normals.reserve(points.size());
        // Has to run before points is moved from on the next line.
        for (const TVec3& p : points) s.normals.push_back({p.z, -p.x, p.y});
        s.points = std::move(points);
        s.triangles = std::move(triangles);
        return s;
    };
    // Signed zero, the smallest and largest doubles, subnormals and fractions that need many
    // digits. Each has to come through the text with the same bits as it does on the straight way.
    const std::vector<TVec3> edge_values = {{-0.0, kTiny, kMax},
                                            {0.1, 1.0 / 3, -kMax},
                                            {-kTiny, 1e-310, kMax / 3},
                                            {123456789.123, -1e-5, 5e-324 * 7},
                                            {0.30000000000000004, 1e22, 1e23}};
    // Values chosen to lose something if one way rounds where the other does not, such as 1/3 and
    // 1/7.
    ShapeMaterial odd;
    odd.diffuse = {0.1, 1.0 / 3, 0.999999999};
    odd.specular = {0.0, 1e-300, 0.5};
    odd.ambientIntensity = 0.7;
    odd.shininess = 0.3;  // not a float: rounds on its way to the part
    odd.transparency = 1.0 / 7;
    ShapeMaterial negative_zero = odd;
    negative_zero.diffuse.x = -0.0;  // equal to odd by ==: shares its part
    ShapeMaterial grey;
    grey.diffuse = {0.5, 0.5, 0.5};

    // One list of shapes and the name shown when it fails. With no_readers set, the straight way
    // has to throw std::logic_error and no text is written for comparison.
    struct Case {
        const char* what;
        std::vector<MeshShape> shapes;
        bool no_readers = false;  // shapes no reader makes
    };
    std::vector<Case> cases;
    {
        Case c{"doubles at the edges of the range", {}};
        // The three triangles together use all five points, so each edge value ends up in the
        // model.
        c.shapes.push_back(shape("Edge", edge_values, {{0, 1, 2}, {2, 3, 4}, {4, 0, 1}}));
        cases.push_back(std::move(c));
    }
    {
        Case c{"parts shared by material, names the writer changes, a shape without triangles", {}};
        c.shapes.push_back(shape("point", edge_values, {{0, 1, 2}}));
        c.shapes.back().material = odd;
        // Stands between shapes that are drawn, so a part numbered by its position in the list
        // would come out wrong.
        c.shapes.push_back(shape("empty", edge_values, {}));
        c.shapes.push_back(shape("point", edge_values, {{1, 2, 3}}));
        c.shapes.back().material = grey;
        c.shapes.push_back(shape("", edge_values, {{3, 4, 0}}));
        c.shapes.back().material = negative_zero;
        c.shapes.push_back(shape("Фара 2", edge_values, {{4, 3, 2}}));
        c.shapes.back().material = grey;
        // The earlier grey shape has no appearance name. This one and the last have both material
        // and appearance name in common, which tests the two together as the key of a part.
        c.shapes.back().appearanceName = "Chrome";
        // Too long to be kept whole, and the keyword at its end lies in the part that is cut off.
        c.shapes.push_back(shape(std::string(70, 'x') + "USE", edge_values, {{0, 2, 4}, {1, 3, 0}}));
        // A triangle with the same corner three times has no area; both ways have to treat it
        // alike.
        c.shapes.push_back(shape("DEF", edge_values, {{0, 0, 0}}));
        c.shapes.back().material = grey;
        c.shapes.back().appearanceName = "Chrome";
        cases.push_back(std::move(c));
    }
    {
        Case c{"a point beyond the range after its transforms: the writer refuses", {}};
        c.shapes.push_back(shape("Fine", edge_values, {{0, 1, 2}}));
        c.shapes.push_back(shape("Far", {{0, 0, 0}, {kInf, 0, 0}, {1, 1, 1}}, {{0, 1, 2}}));
        c.shapes.back().line = 17;
        cases.push_back(std::move(c));
    }
    {
        Case c{"a corner outside its point list", {}, true};
        c.shapes.push_back(shape("Fine", edge_values, {{0, 1, 2}}));
        // The five points have indices 0 to 4, so 5 is the first one outside. The shape's first
        // triangle is valid, which means checking that alone would miss the fault.
        c.shapes.push_back(shape("Bad", edge_values, {{0, 1, 2}, {4, 5, 0}}));
        cases.push_back(std::move(c));
    }
    {
        Case c{"fewer normals than points", {}, true};
        c.shapes.push_back(shape("Short", edge_values, {{0, 1, 2}, {3, 4, 0}}));
        // Three normals cover the first triangle; the second needs those at 3 and 4.
        c.shapes.back().normals.resize(3);
        cases.push_back(std::move(c));
    }
    {
        Case c{"triangles without points", {}, true};
        c.shapes.push_back(shape("Fine", edge_values, {{0, 1, 2}}));
        // With an empty point list even index 0 lies outside.
        c.shapes.push_back(shape("None", {}, {{0, 0, 0}}));
        cases.push_back(std::move(c));
    }
    {
        Case c{"no shape with triangles", {}};
        // The list is not empty, but nothing in it can be drawn. Both ways have to agree on what
        // that gives.
        c.shapes.push_back(shape("empty", edge_values, {}));
        cases.push_back(std::move(c));
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.no_readers) {
            TModel model;
            EXPECT_THROW(ModelFromShapes(model, c.shapes), std::logic_error);
            // The good shapes that come first in some of these lists must not be left in the model
            // either.
            EXPECT_TRUE(model.Details.empty());
            continue;
        }
        Reading text_way;
        // The text has to be made first: the straight way below empties c.shapes when it succeeds.
        text_way.failure = FailureOfRead([&] {
            std::string text;
            text_way.summary = WriteExporterLayout(c.shapes, text);
            ImportVrmlText(text_way.model, text);
        });
        Reading straight;
        straight.failure = FailureOfRead([&] { straight.summary = ModelFromShapes(straight.model, c.shapes); });
        ExpectSameReading(straight, text_way);
        if (straight.failure.kind == "none") {
            // On success the shapes have been used up, so a caller cannot read them afterwards.
            EXPECT_TRUE(c.shapes.empty());
        }
    }
}

}  // namespace
}  // namespace mesharo
