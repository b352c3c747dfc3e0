// OBJ (with its .mtl) and binary STL out, read back with other libraries:
// tinyobjloader for OBJ, assimp for STL. Each gives the model's triangles
// and, for OBJ, each part's material.

#include "export/obj_writer.h"

#include <cmath>
#include <filesystem>
#include <map>

#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <tiny_obj_loader.h>
#include <assimp/Importer.hpp>

#include "exchange_test_support.h"
#include "export/c_source.h"
#include "model/nearest_float.h"
#include "support/files.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;
using namespace mesharo;
using namespace mesharo::test;

namespace {

const fs::path kData = fs::path(MESHARO_TEST_DATA) / "export";

// Both round-trip tests, OBJ and STL, run over this one list, so a fixture added here must suit
// both formats.
std::vector<fs::path> samples() {
    std::vector<fs::path> paths = RealModelSamples();
    paths.push_back(kData / "edge-numbers.wrl");
    paths.push_back(kData / "far-from-origin.wrl");
    return paths;
}

// tinyobjloader reads numbers by a rule of its own, not always to the
// nearest double: a few units in the last place are its rounding.
void expectClose(double read, double written, const std::string& what) {
    // The bound is relative above 1 and absolute below: 1e-11 for a value of 1000, 1e-14 for
    // 0.001. That is finer than float can hold, so the loader has to deliver doubles. A NaN fails,
    // since it compares false.
    EXPECT_LE(std::fabs(read - written), 1e-14 * std::max(1.0, std::fabs(written))) << what;
}

// An empty list counts as 0, which the material checks below turn into Ns 0 and d 1.
float first(const std::vector<float>& list) { return list.empty() ? 0.0f : list[0]; }

}  // namespace

TEST(Obj, EverySampleReadsBackWithItsTrianglesAndMaterials) {
    for (const fs::path& path : samples()) {
        const TModel model = ReadNamedModel(path);
        // The far sample is also the scaled one; the rest keep their numbers, so both paths
        // through the scale are covered.
        const double scale = path.filename() == "far-from-origin.wrl" ? 0.001 : 1.0;
        const ScratchFolder dir;
        WriteObjFiles(model, (dir / "model.obj").string(), scale);

        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warning, error;
        // The folder is where the loader looks for the .mtl. The last argument turns triangulation
        // off, so the faces counted below are those written, not ones the loader made.
        ASSERT_TRUE(tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error, (dir / "model.obj").c_str(),
                                     dir.string().c_str(), false))
            << error;
        EXPECT_EQ(warning, "") << path;
        const std::vector<std::string> ids = PartIdentifiers(model);
        // Every part has a material, even one without triangles, and material k belongs to part k.
        ASSERT_EQ(materials.size(), model.Details.size()) << path;
        // Shapes are found by name, because a part without triangles need not have one and shape
        // numbers may then run behind part numbers. The pointers hold as long as `shapes` is not
        // changed.
        std::map<std::string, const tinyobj::shape_t*> by_name;
        for (const tinyobj::shape_t& shape : shapes) by_name[shape.name] = &shape;

        for (std::size_t k = 0; k < model.Details.size(); ++k) {
            const TDetail& part = model.Details[k];
            const tinyobj::material_t& m = materials[k];
            EXPECT_EQ(m.name, ids[k]);
            const TRGBA d = part.Diffuse.empty() ? TRGBA{} : part.Diffuse[0];
            const TRGBA s = part.Specular.empty() ? TRGBA{} : part.Specular[0];
            const TRGBA e = part.Emission.empty() ? TRGBA{} : part.Emission[0];
            for (int c = 0; c < 3; ++c) {
                // Reads r, g and b as three neighbouring values from the address of r, so these
                // members of TRGBA must stay side by side and in this order.
                expectClose(m.diffuse[c], (&d.r)[c], "Kd");
                expectClose(m.specular[c], (&s.r)[c], "Ks");
                expectClose(m.emission[c], (&e.r)[c], "Ke");
            }
            // Ns and d are the floats the view takes, as the shortest text of each.
            EXPECT_EQ(static_cast<float>(m.shininess), 128.0f * first(part.Shininess)) << "Ns";
            // Dissolve is opacity, the reverse of transparency: 0.25 is written as 0.75. The cast
            // brings the parsed double back to the float it was printed from, so exact equality
            // can be asked.
            EXPECT_EQ(static_cast<float>(m.dissolve), 1.0f - first(part.Transparency)) << "d";

            const std::size_t count = CompleteTriangles(part);
            if (count == 0) continue;
            ASSERT_TRUE(by_name.count(ids[k])) << path << " part " << k;
            const tinyobj::mesh_t& mesh = by_name[ids[k]]->mesh;
            ASSERT_EQ(mesh.num_face_vertices.size(), count) << path << " part " << k;
            for (std::size_t t = 0; t < count; ++t) {
                EXPECT_EQ(mesh.material_ids[t], static_cast<int>(k));
                const TVec3* corners[3] = {&part.VertexA[t], &part.VertexB[t], &part.VertexC[t]};
                for (std::size_t c = 0; c < 3; ++c) {
                    // The index list belongs to the shape, but the vertex and normal numbers in it
                    // point into `attrib`, which all shapes share. Face t must be the part's
                    // triangle t, as nothing is sorted here.
                    const tinyobj::index_t& index = mesh.indices[3 * t + c];
                    const auto v = static_cast<std::size_t>(index.vertex_index);
                    expectClose(attrib.vertices[3 * v], corners[c]->x * scale, path.filename().string());
                    expectClose(attrib.vertices[3 * v + 1], corners[c]->y * scale, path.filename().string());
                    expectClose(attrib.vertices[3 * v + 2], corners[c]->z * scale, path.filename().string());
                    const auto n = static_cast<std::size_t>(index.normal_index);
                    // Only the length is checked, not the direction.
                    const double length =
                        std::hypot(attrib.normals[3 * n], attrib.normals[3 * n + 1], attrib.normals[3 * n + 2]);
                    EXPECT_NEAR(length, 1.0, 1e-12);
                }
            }
        }
    }
}

TEST(Obj, PositionsObjCannotHoldAreRefused) {
    TDetail part = MadePart(1, false);
    part.VertexC[0].y = NAN;
    // One NaN in a single corner is enough to refuse the model. ObjText is called directly, so the
    // test needs no folder.
    EXPECT_THROW(ObjText(ModelOf({part}), 1.0, "x.mtl"), MesharoError);
}

TEST(Stl, EverySampleReadsBackTriangleForTriangle) {
    for (const fs::path& path : samples()) {
        const TModel model = ReadNamedModel(path);
        const ScratchFolder dir;
        const std::string file = (dir / "model.stl").string();
        WriteStlFile(model, file, 1.0);
        // A binary STL takes 84 bytes and 50 more per triangle, so 12 triangles make 684.
        EXPECT_EQ(fs::file_size(file), StlSize(model));
        EXPECT_NE(ReadFile(file).substr(0, 5), "solid") << "an ASCII STL to some readers";

        Assimp::Importer importer;
        // With flags 0 assimp does no post-processing, so corners are neither joined nor reordered
        // and each triangle keeps three of its own. The importer owns the scene and has to outlive
        // every use of it.
        const aiScene* scene = importer.ReadFile(file, 0);
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        std::size_t vertices = 0;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) vertices += scene->mMeshes[m]->mNumVertices;
        ASSERT_EQ(vertices, 3 * TriangleTotal(model)) << path;
        if (vertices == 0) continue;
        ASSERT_EQ(scene->mNumMeshes, 1u) << "one solid";
        const aiMesh& mesh = *scene->mMeshes[0];
        // Runs on across the parts, since the file is one solid with their triangles end to end
        // and no mark where a part begins.
        std::size_t v = 0;
        for (const TDetail& part : model.Details) {
            for (std::size_t t = 0; t < CompleteTriangles(part); ++t) {
                for (const TVec3* p : {&part.VertexA[t], &part.VertexB[t], &part.VertexC[t]}) {
                    const aiVector3D& read = mesh.mVertices[v++];
                    // STL has no translation, so the nearest float of the full coordinate is the
                    // best it can hold; a million units out that means steps of 0.0625. The match
                    // must still be exact, and ASSERT stops at the first difference.
                    ASSERT_EQ(read.x, NearestFloat(p->x)) << path;
                    ASSERT_EQ(read.y, NearestFloat(p->y)) << path;
                    ASSERT_EQ(read.z, NearestFloat(p->z)) << path;
                }
            }
        }
    }
}
