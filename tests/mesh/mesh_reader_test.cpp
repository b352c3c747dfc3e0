// The common mesh formats through the one door: a small file of each gives
// the parts, triangles and materials it holds, and a damaged one is refused
// with assimp's reason.

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/file_io.h"
#include "mesh/mesh_reader.h"
#include "model/detail.h"
#include "model/errors.h"
#include "read/read_model.h"
#include "support/refusal.h"
#include "support/scratch_folder.h"

namespace mesharo {
namespace {

std::string Fixture(const std::string& name) { return std::string(MESHARO_TEST_DATA) + "/mesh/" + name; }

struct Part {
    std::string name;
    std::int32_t triangles;
    TVec3 diffuse, specular, emissive;
    float shininess, transparency;
};

struct Case {
    const char* file;
    const char* format;
    std::vector<Part> parts;
};

const Part kRed{"red", 6, {0.8f, 0.1f, 0.1f}, {0.5, 0.5, 0.5}, {0.1f, 0, 0}, 0.5f, 0.25f};
const Part kBlue{"blue", 6, {0.1f, 0.2f, 0.9f}, {0, 0, 0}, {0, 0, 0}, 1.0f, 0.0f};

// The files were written by hand, except the 3DS and COLLADA ones, which
// assimp's exporter wrote from two-materials.obj (its 3DS writer keeps no
// shininess and numbers the names).
const Case kCases[] = {
    {"two-materials.obj", "OBJ", {kRed, kBlue}},
    {"two-materials.dae", "COLLADA", {kBlue, kRed}},
    {"two-materials.3ds",
     "3DS",
     {{"red_1", 6, kRed.diffuse, kRed.specular, kRed.emissive, 0.2f, 0.25f},
      {"blue_2", 6, kBlue.diffuse, kBlue.specular, kBlue.emissive, 0.2f, 0.0f}}},
    {"two-triangles-text.stl", "STL", {{"DefaultMaterial", 2, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, 0.2f, 0.0f}}},
    // Its normals are all 0 0 0, as many writers leave them.
    {"tetrahedron-binary.stl", "STL", {{"DefaultMaterial", 4, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, 0.2f, 0.0f}}},
    {"square-and-triangle.ply", "PLY", {{"square_and_triangle", 3, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, 0.2f, 0.0f}}},
    {"tetrahedron.off", "OFF", {{"tetrahedron", 4, {0.6f, 0.6f, 0.6f}, {0, 0, 0}, {0, 0, 0}, 0.2f, 0.0f}}},
    {"moved-triangle.gltf", "glTF", {{"Gold", 1, {1, 0.8f, 0.25f}, {0, 0, 0}, {0, 0, 0}, 0.0f, 0.0f}}},
    {"moved-triangle.glb", "glTF", {{"Gold", 1, {1, 0.8f, 0.25f}, {0, 0, 0}, {0, 0, 0}, 0.0f, 0.0f}}},
};

void ExpectColour(const TRGBA& got, const TVec3& want) { EXPECT_EQ(got, (TRGBA{want.x, want.y, want.z, 1})); }

TEST(MeshRead, EachFormatGivesOnePartPerMaterialWithItsValues) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        TModel model;
        const ReadOutcome outcome = ReadModel(model, Fixture(c.file));
        EXPECT_EQ(outcome.format, c.format);
        ASSERT_EQ(model.Details.size(), c.parts.size());
        for (std::size_t p = 0; p < c.parts.size(); ++p) {
            const Part& want = c.parts[p];
            const TDetail& got = model.Details[p];
            SCOPED_TRACE(want.name);
            EXPECT_EQ(got.DefName, want.name);
            EXPECT_EQ(got.TriangleCount, want.triangles);
            ExpectColour(got.Diffuse.at(0), want.diffuse);
            ExpectColour(got.Specular.at(0), want.specular);
            ExpectColour(got.Emission.at(0), want.emissive);
            EXPECT_EQ(got.Shininess.at(0), want.shininess);
            EXPECT_EQ(got.Transparency.at(0), want.transparency);
            // Every triangle has a normal of unit length, made where the
            // file has none.
            for (const TVec3& n : got.Normals) EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1, 1e-6);
        }
    }
}

TEST(MeshRead, NodesArePlacedAndQuadsCut) {
    // The glTF triangle's node moves it by 10 along x.
    for (const char* file : {"moved-triangle.gltf", "moved-triangle.glb"}) {
        TModel model;
        ReadModel(model, Fixture(file));
        ASSERT_EQ(model.Details.at(0).TriangleCount, 1);
        EXPECT_EQ(model.Details[0].VertexA[0], (TVec3{10, 0, 0}));
        EXPECT_EQ(model.Details[0].VertexB[0], (TVec3{11, 0, 0}));
        EXPECT_EQ(model.Details[0].VertexC[0], (TVec3{10, 1, 0}));
        EXPECT_EQ(model.Details[0].Normals[0], (TVec3{0, 0, 1}));
    }
    // The OBJ cube's quads face out: the normals made for them point away
    // from the cube's centre.
    TModel cube;
    ReadModel(cube, Fixture("two-materials.obj"));
    for (const TDetail& part : cube.Details)
        for (std::size_t t = 0; t < part.Normals.size(); ++t) {
            const TVec3& a = part.VertexA[t];
            const TVec3& n = part.Normals[t];
            EXPECT_GT((a.x - 0.5) * n.x + (a.y - 0.5) * n.y + (a.z - 0.5) * n.z, 0);
        }
}

TEST(MeshRead, FilesAModelNamesComeOnlyFromItsFolderAndBelow) {
    TModel beside, escaping;
    ReadModel(beside, Fixture("inside/beside.obj"));
    ASSERT_EQ(beside.DetailCount, 1);
    ExpectColour(beside.Details[0].Diffuse.at(0), {0, 1, 0});
    // "mtllib ../two-materials.mtl" leaves the folder: the file is read
    // without it, in assimp's default grey, never in that file's red.
    ReadModel(escaping, Fixture("inside/escaping.obj"));
    ASSERT_EQ(escaping.DetailCount, 1);
    ExpectColour(escaping.Details[0].Diffuse.at(0), {0.6f, 0.6f, 0.6f});
}

TEST(MeshRead, DamagedFilesAreRefusedWithAssimpsReason) {
    const std::pair<const char*, const char*> cases[] = {
        {"damaged.obj", "the OBJ file cannot be read: OBJ: vertex index out of range"},
        {"damaged-text.stl", "the STL file cannot be read: Cannot parse string"},
        {"damaged-binary.stl", "the STL file cannot be read: Failed to determine STL storage representation"},
        {"damaged.ply", "the PLY file cannot be read: "},
        {"damaged.gltf", "the glTF file cannot be read: "},
        {"damaged.glb", "the glTF file cannot be read: GLTF: Unable to read gltf file"},
        {"damaged.3ds", "the 3DS file cannot be read: Chunk is too large"},
        {"damaged.dae", "the COLLADA file cannot be read: Unable to read file, malformed XML"},
        {"damaged.off", "the OFF file cannot be read: "},
    };
    for (const auto& [file, reason] : cases) {
        SCOPED_TRACE(file);
        TModel model;
        const std::string what = test::RefusalOf([&] { ReadModel(model, Fixture(file)); });
        EXPECT_EQ(what.rfind(reason, 0), 0u) << what;
        EXPECT_EQ(model.DetailCount, 0);
    }
}

TEST(MeshRead, TheTriangleLimitRefusesALargerMesh) {
    ReadOptions options;
    options.limits.maxTriangles = 11;
    TModel model;
    EXPECT_EQ(test::RefusalOf([&] { ReadModel(model, Fixture("two-materials.obj"), options); }),
              "the OBJ file cannot be read: it has more than 11 triangles (--max-triangles N raises the limit)");
    options.limits.maxTriangles = 12;
    ReadModel(model, Fixture("two-materials.obj"), options);
    EXPECT_EQ(model.DetailCount, 2);
}

TEST(MeshRead, TheFormatIsKnownByTheFirstBytesThenByTheSuffix) {
    EXPECT_EQ(MeshFormatOf("model.bin", "glTF\x02"), "glTF");
    EXPECT_EQ(MeshFormatOf("model.txt", "ply\nformat ascii 1.0\n"), "PLY");
    EXPECT_EQ(MeshFormatOf("model", "OFF\n3 1 0\n"), "OFF");
    EXPECT_EQ(MeshFormatOf("MODEL.STL", "solid x"), "STL");
    EXPECT_EQ(MeshFormatOf("a.DAE", "<?xml"), "COLLADA");
    EXPECT_EQ(MeshFormatOf("a.wrl", "#VRML V2.0 utf8"), "");
    EXPECT_EQ(MeshFormatOf("offset.wrl", "OFFSET"), "");
    // VRML stays with the program's own reader, whatever the name says.
    EXPECT_EQ(OtherFormatOf(std::string(MESHARO_TEST_DATA) + "/ui/no-parts.wrl"), "");
}

TEST(MeshRead, BytesInMemoryReadAsTheFile) {
    for (const char* file : {"tetrahedron-binary.stl", "moved-triangle.glb", "square-and-triangle.ply"}) {
        SCOPED_TRACE(file);
        TModel from_file, from_bytes;
        ReadModel(from_file, Fixture(file));
        ReadModelBytes(from_bytes, ReadWholeFile(Fixture(file)), Fixture(file));
        ASSERT_EQ(from_bytes.Details.size(), from_file.Details.size());
        for (std::size_t p = 0; p < from_file.Details.size(); ++p) {
            EXPECT_EQ(from_bytes.Details[p].VertexA, from_file.Details[p].VertexA);
            EXPECT_EQ(from_bytes.Details[p].Diffuse, from_file.Details[p].Diffuse);
        }
    }
}

// A file known by its bytes under a name of no format of its own goes to
// assimp as bytes, with its format's suffix; the name still names its parts.
TEST(MeshRead, AFileUnderAnotherNameReadsAsUnderItsOwn) {
    test::ScratchFolder folder;
    for (const char* file :
         {"tetrahedron-binary.stl", "moved-triangle.glb", "square-and-triangle.ply", "tetrahedron.off"}) {
        SCOPED_TRACE(file);
        const std::filesystem::path renamed = folder / std::filesystem::path(file).replace_extension(".dat");
        std::filesystem::copy_file(Fixture(file), renamed);
        ASSERT_TRUE(MeshReadsBytes(renamed.string(), OtherFormatOf(renamed.string())));
        TModel own, other;
        const ReadOutcome own_outcome = ReadModel(own, Fixture(file));
        const ReadOutcome other_outcome = ReadModel(other, renamed.string());
        EXPECT_EQ(other_outcome.format, own_outcome.format);
        ASSERT_EQ(other.Details.size(), own.Details.size());
        ASSERT_FALSE(own.Details.empty());
        for (std::size_t p = 0; p < own.Details.size(); ++p) {
            EXPECT_EQ(other.Details[p].DefName, own.Details[p].DefName);
            EXPECT_EQ(other.Details[p].VertexA, own.Details[p].VertexA);
            EXPECT_EQ(other.Details[p].Diffuse, own.Details[p].Diffuse);
        }
    }
}

}  // namespace
}  // namespace mesharo

#ifdef MESHARO_SANITIZE
// assimp 5.2's text STL reader loses the mesh it was filling when a number
// fails to parse (damaged-text.stl): its exception skips the free. The leak
// is assimp's own, a few kilobytes for each such file, and this test reads
// one on purpose; nothing else of assimp's is let through, and no leak of
// the program's own.
extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }
#endif
