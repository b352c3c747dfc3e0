// STEP files through the one door: KiCad's real models against their .wrl
// twins (the same parts drawn by KiCad's own exporter), the mesh's limits and
// progress, and the files that must be refused.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/file_io.h"
#include "model/detail.h"
#include "model/errors.h"
#include "read/read_model.h"
#include "step/step_reader.h"
#include "support/refusal.h"

namespace mesharo {
namespace {

// The two roots are macros given by the build. Real() serves KiCad's own models and their twins,
// Fixture() the damaged files of the refusal test.
std::string Real(const std::string& name) { return std::string(MESHARO_REAL_SAMPLES) + "/step/" + name; }
std::string Fixture(const std::string& name) { return std::string(MESHARO_TEST_DATA) + "/step/" + name; }

struct Box {
    // The box starts inside out, so the first point added sets both ends without a special case.
    // With no point at all low stays at plus infinity and high at minus infinity.
    TVec3 low{HUGE_VAL, HUGE_VAL, HUGE_VAL}, high{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    void add(const TVec3& p) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    double diagonal() const { return std::hypot(high.x - low.x, high.y - low.y, high.z - low.z); }
};

// Only triangle corners count, so a part without triangles adds nothing. The scale multiplies
// positions about the origin, which brings both files of a pair to one unit before their boxes are
// compared.
Box BoxOf(const TModel& model, double scale = 1) {
    Box box;
    for (const TDetail& part : model.Details)
        for (const auto* corners : {&part.VertexA, &part.VertexB, &part.VertexC})
            for (const TVec3& p : *corners) box.add({p.x * scale, p.y * scale, p.z * scale});
    return box;
}

// The order of the arguments gives the sign: Cross(u, v) is the opposite of Cross(v, u). The
// winding and volume checks below depend on it.
TVec3 Cross(const TVec3& u, const TVec3& v) {
    return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}
TVec3 Minus(const TVec3& a, const TVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(const TVec3& u, const TVec3& v) { return u.x * v.x + u.y * v.y + u.z * v.z; }

// A wrong format is a non-fatal failure and the model is still returned, while a refusal leaves as
// an exception. Tests that expect a refusal or a cancel therefore call ReadModel themselves and
// keep the model in view.
TModel Read(const std::string& path, const ReadOptions& options = {}) {
    TModel model;
    const ReadOutcome outcome = ReadModel(model, path, options);
    EXPECT_EQ(outcome.format, path.ends_with(".step") ? "STEP" : "");
    return model;
}

// KiCad writes each model twice: the STEP original, and a .wrl in tenths of
// an inch with one material per colour of the STEP file.
class KicadTwin : public testing::TestWithParam<const char*> {};

TEST_P(KicadTwin, GivesAPartInEachColourOfItsTwinAndTheTwinsBoxInMillimetres) {
    const std::string name = GetParam();
    const TModel step = Read(Real(name + ".step"));
    const TModel twin = Read(Real(name + ".wrl"));
    ASSERT_GT(step.DetailCount, 0);
    for (const TDetail& wrl : twin.Details) {
        // The skip comes before Diffuse[0] is read, so that a twin's part without a material is
        // never indexed.
        if (!wrl.HasMaterial() || wrl.TriangleCount == 0) continue;
        const TRGBA& want = wrl.Diffuse[0];
        // The file's own sRGB numbers, never OpenCASCADE's linear ones
        // (0.645 for 0.824). The twin's exporter takes the nearest colour of
        // its own material table (0.148 for SOT-23's 37/255 = 0.1451) and
        // writes it with three decimals: within 1/255 and that rounding.
        const double close = 1.0 / 255 + 0.0005;
        // The search runs one way: a twin's colour must be found in the STEP model, but a STEP
        // colour the twin lacks does not fail. The tolerance is about 0.0044, so SOT-23's 0.1451
        // against 0.148 (0.0029 apart) passes, while a linear 0.645 against 0.824 (0.179 apart)
        // does not. Parts without triangles cannot satisfy it, since a colour has to be on
        // something drawn.
        const bool found = std::any_of(step.Details.begin(), step.Details.end(), [&](const TDetail& part) {
            const TRGBA& got = part.Diffuse.at(0);
            return part.TriangleCount > 0 && std::abs(got.r - want.r) < close && std::abs(got.g - want.g) < close &&
                   std::abs(got.b - want.b) < close;
        });
        EXPECT_TRUE(found) << wrl.DefName << " " << want.r << " " << want.g << " " << want.b;
    }
    // One twin unit is a tenth of an inch, 2.54 mm, so a twin's corner at 10 lands at 25.4 mm.
    const Box got = BoxOf(step), want = BoxOf(twin, 2.54);
    // One percent of the diagonal lets the tolerance follow the model's size. Comparing both
    // corners of the box catches a shifted or wrongly placed model as well as a wrong scale.
    const double tolerance = 0.01 * want.diagonal();
    EXPECT_NEAR(got.low.x, want.low.x, tolerance);
    EXPECT_NEAR(got.low.y, want.low.y, tolerance);
    EXPECT_NEAR(got.low.z, want.low.z, tolerance);
    EXPECT_NEAR(got.high.x, want.high.x, tolerance);
    EXPECT_NEAR(got.high.y, want.high.y, tolerance);
    EXPECT_NEAR(got.high.z, want.high.z, tolerance);
}

// A resistor, an IC whose pins are coloured apart from its body, a connector
// of many solids, and an assembly of four placed products.
INSTANTIATE_TEST_SUITE_P(Kicad, KicadTwin,
                         testing::Values("R_0603_1608Metric", "SOT-23", "PinHeader_1x03_P2.54mm_Vertical",
                                         "SW_SPST_EVQPE1"));

// The first colour of a product takes the bare product name and the later ones get _2, _3 and so
// on. The order is part of what is tested, here and in the assembly's list of names.
TEST(StepRead, OnePartPerColourNamedByItsProductInTheOrderTheColoursAreMet) {
    const TModel model = Read(Real("R_0603_1608Metric.step"));
    ASSERT_EQ(model.DetailCount, 3);
    EXPECT_EQ(model.Details[0].DefName, "R_0603_1608Metric");
    EXPECT_EQ(model.Details[1].DefName, "R_0603_1608Metric_2");
    EXPECT_EQ(model.Details[2].DefName, "R_0603_1608Metric_3");
    // Compared exactly, unlike the twins: the digits must come through as the file's doubles, so a
    // detour through float or through linear colour and back would show here.
    EXPECT_EQ(model.Details[0].Diffuse[0], (TRGBA{0.824000000954, 0.819999992847, 0.78100001812, 1}));
    EXPECT_EQ(model.Details[0].Transparency[0], 0.0f);
    // Each product of an assembly names the parts of its colours.
    const TModel assembly = Read(Real("SW_SPST_EVQPE1.step"));
    std::vector<std::string> names;
    for (const TDetail& part : assembly.Details) names.push_back(part.DefName);
    EXPECT_EQ(names, (std::vector<std::string>{"SW_SPST_EVQPE002", "Shape0_306752862737", "Shape0_0812142154717",
                                               "SW_SPST_EVQPE1"}));
}

TEST(StepRead, EveryTriangleFacesOutOfItsSolid) {
    for (const char* name : {"R_0603_1608Metric.step", "SW_SPST_EVQPE1.step"}) {
        SCOPED_TRACE(name);
        const TModel model = Read(Real(name));
        // Summed over all the parts, because the split by colour can leave one part holding only
        // some faces of a solid, and an open surface has no volume of its own.
        double volume = 0;
        for (const TDetail& part : model.Details) {
            for (std::size_t t = 0; t < part.Normals.size(); ++t) {
                const TVec3 &a = part.VertexA[t], &b = part.VertexB[t], &c = part.VertexC[t];
                // The corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1), the side from which they run
                // counter-clockwise. The stored normal has to lie on that side; zero is let
                // through because a triangle without area has no winding to compare.
                const TVec3 winding = Cross(Minus(b, a), Minus(c, a));
                EXPECT_GE(Dot(winding, part.Normals[t]), 0);
                // This is the squared length, so it holds the stored normals to unit length.
                EXPECT_NEAR(Dot(part.Normals[t], part.Normals[t]), 1, 1e-9);
                // The signed volume of the tetrahedron from the origin to the triangle. Corners
                // (1,0,0), (0,1,0), (0,0,1) give 1/6, and swapping the last two gives -1/6. Over a
                // closed surface the parts outside the solid cancel, so the place of the origin
                // does not matter.
                volume += Dot(a, Cross(b, c)) / 6;
            }
        }
        // Outward faces enclose a positive volume; inward ones a negative.
        EXPECT_GT(volume, 0);
    }
}

TEST(StepRead, ASmallerDeflectionMeshesCurvesFiner) {
    ReadOptions coarse, fine;
    coarse.stepDeflection = 0.01;
    fine.stepDeflection = 0.0001;
    std::int32_t coarse_triangles = 0, fine_triangles = 0;
    // The loop's range is a member of the temporary model, which keeps the whole model alive until
    // the loop ends.
    for (const TDetail& part : Read(Real("SOT-23.step"), coarse).Details) coarse_triangles += part.TriangleCount;
    for (const TDetail& part : Read(Real("SOT-23.step"), fine).Details) fine_triangles += part.TriangleCount;
    EXPECT_GT(fine_triangles, coarse_triangles);
}

TEST(StepRead, TheTriangleLimitRefusesALargerMesh) {
    ReadOptions options;
    // Well below the model's 276 triangles, so the mesh has to be refused.
    options.limits.maxTriangles = 100;
    TModel model;
    EXPECT_EQ(test::RefusalOf([&] { ReadModel(model, Real("R_0603_1608Metric.step"), options); }),
              "the STEP file cannot be read: its mesh has more than 100 triangles (--max-triangles N raises the "
              "limit)");
    EXPECT_EQ(model.DetailCount, 0);
    // The limit is inclusive: a mesh of exactly that many triangles is still read.
    options.limits.maxTriangles = 276;  // the model's own count
    EXPECT_EQ(Read(Real("R_0603_1608Metric.step"), options).DetailCount, 3);
}

TEST(StepRead, ProgressCountsTheFacesMeshedAndCancelStopsBetweenThem) {
    std::vector<std::uint64_t> done;
    std::uint64_t faces = 0;
    ReadOptions options;
    options.progress = [&](ReadStage stage, std::uint64_t at, std::uint64_t total) {
        // The callback hears of other stages too, and their counts would spoil the sequence.
        if (stage != ReadStage::Meshing) return;
        done.push_back(at);
        faces = total;
    };
    Read(Real("R_0603_1608Metric.step"), options);
    EXPECT_EQ(faces, 26u);
    // 26 faces make 27 reports, from 0 before the first face to 26 after the last. The loop then
    // checks that none is skipped, repeated or out of order.
    ASSERT_EQ(done.size(), 27u);
    for (std::size_t i = 0; i < done.size(); ++i) EXPECT_EQ(done[i], i);

    std::atomic<bool> cancel{false};
    std::uint64_t last = 0;
    options.cancel = &cancel;
    options.progress = [&](ReadStage stage, std::uint64_t at, std::uint64_t) {
        if (stage != ReadStage::Meshing) return;
        last = at;
        // The flag is raised from inside the report of 3. As `last` must still be 3 afterwards,
        // the reader has to look at the flag before it reports another face.
        if (at == 3) cancel = true;
    };
    TModel model;
    EXPECT_THROW(ReadModel(model, Real("R_0603_1608Metric.step"), options), CancelledError);
    EXPECT_EQ(last, 3u);
    // A cancelled read leaves no half-filled model behind.
    EXPECT_EQ(model.DetailCount, 0);
}

TEST(StepRead, DamagedFilesAreRefusedWithTheReason) {
    struct Case {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        {"cut-in-half.step", "StepFile : Undefined Parsing: Line 520: Incorrect syntax: unexpected end of file"},
        {"damaged.step", "StepFile : Incorrect Syntax : Fails Count : 1"},
        {"missing-entity.step", "StepReaderData : Unresolved Reference : Fails Count : 1"},
        {"no-shape.step", "it holds no shape"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Both ways in, by path and by bytes already in memory, must refuse with the same reason.
        for (const bool from_bytes : {false, true}) {
            TModel model;
            const std::string what = test::RefusalOf([&] {
                if (from_bytes)
                    ReadModelBytes(model, ReadWholeFile(Fixture(c.file)), Fixture(c.file));
                else
                    ReadModel(model, Fixture(c.file));
            });
            // Searching backwards from position 0 can match only at the start, so this asks for a
            // prefix; whatever follows the reason is free to vary.
            EXPECT_EQ(what.rfind(std::string("the STEP file cannot be read: ") + c.reason, 0), 0u) << what;
            EXPECT_EQ(model.DetailCount, 0);
        }
    }
}

TEST(StepRead, TheTextIsKnownByItsFirstLine) {
    EXPECT_TRUE(IsStepText("ISO-10303-21;\nHEADER;"));
    // A byte order mark, blank lines and leading spaces may stand before the signature.
    EXPECT_TRUE(IsStepText("\xEF\xBB\xBF\r\n  ISO-10303-21;"));
    // The semicolon belongs to the signature.
    EXPECT_FALSE(IsStepText("ISO-10303-21"));
    // The signature counts only as the first text of the file, not on a later line.
    EXPECT_FALSE(IsStepText("#VRML V2.0 utf8\nISO-10303-21;"));
    EXPECT_FALSE(IsStepText(""));
    // The content decides, not the name: a STEP file named .wrl is STEP.
    EXPECT_EQ(OtherFormatOf(Real("R_0603_1608Metric.step")), "STEP");
    EXPECT_EQ(OtherFormatOf(Real("R_0603_1608Metric.wrl")), "");
}

}  // namespace
}  // namespace mesharo
