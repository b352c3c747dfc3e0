// The real files written by other exporters: each VRML97 one normalises,
// imports, and gives the triangles its faces imply (an n-cornered face gives
// n - 2), placed as its transforms say.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "normalize_test_support.h"
#include "vrml97/primitives.h"
#include "vrml97/vrml_lexer.h"

using namespace mesharo;
using namespace mesharo::test;

namespace {

struct Sample {
    const char* file;
    int64_t triangles;  // from the faces of the file's face sets
    int parts;
};

// Triangles of the primitives as the normaliser cuts them.
constexpr int64_t kSphere = 2 * kRoundSegments * (kRoundSegments / 2 - 1);
constexpr int64_t kCylinder = 2 * kRoundSegments + 2 * (kRoundSegments - 2);

// Counted from the files: triangles plus two per quad plus n - 2 per n-gon,
// over every IndexedFaceSet that a viewer draws, plus the primitives.
const Sample kSamples[] = {
    {"3dsmax14_desk.wrl", 264, 1},
    {"3dsmax8_ant.wrl", 6667, 11},
    {"blender245_castle_monkey.wrl", 968, 1},  // 468 quads + 32 triangles
    {"cosmoworlds_vase.wrl", 2592, 1},
    {"drawxtl_be4oteo6.wrl", 112 + 104 * kSphere + 16 * kCylinder, 4},  // 104 Spheres, 16 Cylinders
    {"euslisp_drcdoor.wrl", 48, 3},                                     // PROTO instances; colours from Color nodes
    {"freecad_coin_block0_prt.wrl", 28, 1},
    {"freecad_mesh_gr001_chest_p.wrl", 3126, 1},
    {"geomagic_thumb_base.wrl", 814, 1},
    {"ideas_ct_res.wrl", 4602, 99},  // per-corner colours from a colour table
    {"kicad_stepup_sot223_8.wrl", 1132, 2},
    {"matlab_closedlink1.wrl", 372, 1},  // 180 triangles + 96 quads, in PROTO instances
    {"meshlab_schunk_finger.wrl", 406, 1},
    {"metasequoia_lsy.wrl", 277, 3},
    {"polytrans_newel.wrl", 2552, 1},
    {"poser_index2.wrl", 506, 1},  // 238 quads + 30 triangles
    {"proe_creo_063_evti_prt.wrl", 184, 1},
    {"shade_robostation.wrl", 3198, 3},  // 1597 quads + 4 triangles
    {"sketchup_wrs2018_cardoor.wrl", 203, 2},
    {"solidworks97_aizuspider_flipper.wrl", 316, 2},
    {"vrealm_car_on_bump.wrl", 3 * 12 + 5 * kCylinder, 2},  // 3 Boxes and 5 Cylinders only
    {"wings3d_kicad_melf.wrl", 212, 4},                     // 64 quads + 6 16-gons
};

std::string samplePath(const std::string& file) { return std::string(MESHARO_REAL_SAMPLES) + "/" + file; }

TEST(RealSamples, EachVrml97FileNormalisesAndImportsWithTheTrianglesItsFacesImply) {
    for (const Sample& s : kSamples) {
        SCOPED_TRACE(s.file);
        NormalizeResult r;
        ASSERT_NO_THROW(r = NormalizeVrml(ReadFile(samplePath(s.file))));
        EXPECT_EQ(static_cast<int64_t>(r.summary.triangles), s.triangles);
        TModel m;
        ASSERT_NO_THROW(m = Import(r.text));
        EXPECT_EQ(TriangleTotal(m), s.triangles);
        EXPECT_EQ(m.DetailCount, s.parts);
        for (const TDetail& d : m.Details) {
            ASSERT_EQ(d.Normals.size(), static_cast<size_t>(d.TriangleCount));
            ASSERT_EQ(d.Diffuse.size(), 1u);
        }
    }
}

TEST(RealSamples, TheVrml1FileIsRefusedOnItsFirstLine) {
    try {
        NormalizeVrml(ReadFile(samplePath("solidworks_vrml1_tssop5.wrl")));
        ADD_FAILURE() << "a VRML 1.0 file was accepted";
    } catch (const VrmlError& e) {
        EXPECT_EQ(e.line(), 1);
    }
}

struct Box {
    TVec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    void add(const TVec3& p) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
};

Box boundsOf(const TModel& m) {
    Box b;
    for (const TDetail& d : m.Details) {
        for (size_t t = 0; t < d.VertexA.size(); ++t) {
            b.add(d.VertexA[t]);
            b.add(d.VertexB[t]);
            b.add(d.VertexC[t]);
        }
    }
    return b;
}

struct BoundsCase {
    const char* file;
    TVec3 lo, hi;
    double tolerance;
};

TEST(RealSamples, TransformsPlaceTheModelWhereItsFileSays) {
    // Worked out from the files' points and transforms by hand:
    // - the vase: Transform { children ... scale 0.006 0.006 0.006 }, the
    //   scale written after the children, inside an empty Transform;
    // - the finger: translation -86.5 0 0 over rotation 0 0 1 1.5708 over
    //   rotation 1 0 0 1.5708, so (x, y, z) goes to about (z - 86.5, x, y).
    const BoundsCase cases[] = {
        {"cosmoworlds_vase.wrl", {0.209562, 0.18426, 0.135012}, {0.411018, 0.385728, 0.542118}, 1e-6},
        {"meshlab_schunk_finger.wrl", {-100.3615, -13.9966, -13.9}, {13.861, 15.29, 13.9}, 2e-3},
    };
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(c.file);
        Box b = boundsOf(NormalizeAndImport(ReadFile(samplePath(c.file))));
        EXPECT_NEAR(b.lo.x, c.lo.x, c.tolerance);
        EXPECT_NEAR(b.lo.y, c.lo.y, c.tolerance);
        EXPECT_NEAR(b.lo.z, c.lo.z, c.tolerance);
        EXPECT_NEAR(b.hi.x, c.hi.x, c.tolerance);
        EXPECT_NEAR(b.hi.y, c.hi.y, c.tolerance);
        EXPECT_NEAR(b.hi.z, c.hi.z, c.tolerance);
    }
}

}  // namespace
