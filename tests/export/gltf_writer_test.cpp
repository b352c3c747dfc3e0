// glTF 2.0 out, read back with tinygltf: every triangle's corners, the node
// per part with its names, the material rule, welding and the index width,
// the precision far from the origin, and the Khronos validator's verdict on
// every real sample.

#include "export/gltf_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include "exchange_test_support.h"
#include "model/codepage.h"
#include "model/nearest_float.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;
using namespace mesharo;
using namespace mesharo::test;

namespace {

const fs::path kData = fs::path(MESHARO_TEST_DATA) / "export";

// EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void. A failed
// load is therefore recorded and the model is still returned, perhaps empty, so the test runs on
// with it. A loader warning fails the test just as an error does.
tinygltf::Model loadGlb(const std::string& bytes) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string error, warning;
    const bool ok =
        loader.LoadBinaryFromMemory(&model, &error, &warning, reinterpret_cast<const unsigned char*>(bytes.data()),
                                    static_cast<unsigned int>(bytes.size()));
    EXPECT_TRUE(ok) << error;
    EXPECT_EQ(warning, "");
    return model;
}

// The two offsets add up: the view's start in the buffer, then the accessor's start in the view.
// The pointer reaches into the model's own buffer, so it lasts only as long as `gltf`. Callers
// step through it as tightly packed elements. An unset index of -1 becomes a huge size_t, and at()
// throws.
const unsigned char* accessorData(const tinygltf::Model& gltf, int index) {
    const tinygltf::Accessor& accessor = gltf.accessors.at(static_cast<std::size_t>(index));
    const tinygltf::BufferView& view = gltf.bufferViews.at(static_cast<std::size_t>(accessor.bufferView));
    return gltf.buffers.at(static_cast<std::size_t>(view.buffer)).data.data() + view.byteOffset + accessor.byteOffset;
}

using FloatTriangle = std::array<float, 9>;

// The triangles of a node's one primitive as stored: floats relative to the node.
std::vector<FloatTriangle> storedTriangles(const tinygltf::Model& gltf, const tinygltf::Node& node) {
    // A node without a mesh holds -1 here, which makes at() throw, so the tests that walk every
    // part skip those without triangles first.
    const tinygltf::Primitive& primitive = gltf.meshes.at(static_cast<std::size_t>(node.mesh)).primitives.at(0);
    const tinygltf::Accessor& indices = gltf.accessors.at(static_cast<std::size_t>(primitive.indices));
    const unsigned char* index_bytes = accessorData(gltf, primitive.indices);
    const auto* positions = reinterpret_cast<const float*>(accessorData(gltf, primitive.attributes.at("POSITION")));
    std::vector<FloatTriangle> out(indices.count / 3);
    for (std::size_t i = 0; i < indices.count; ++i) {
        std::uint32_t v = 0;
        // The component type decides the step, 2 bytes or 4, and whatever is not unsigned short is
        // read as 32-bit. memcpy asks for no alignment of the index bytes.
        if (indices.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
            std::uint16_t small;
            std::memcpy(&small, index_bytes + 2 * i, 2);
            v = small;
        } else {
            std::memcpy(&v, index_bytes + 4 * i, 4);
        }
        // Undoes the indexing, so welded and unwelded files compare alike. Index i = 7 is corner 1
        // of triangle 2 and fills floats 3 to 5 of out[2], from positions[3 * v] onward.
        for (std::size_t k = 0; k < 3; ++k) out[i / 3][3 * (i % 3) + k] = positions[3 * v + k];
    }
    return out;
}

// The part's triangles as glTF must store them about `middle`.
std::vector<FloatTriangle> expectedTriangles(const TDetail& part, const std::vector<double>& middle, double scale = 1) {
    std::vector<FloatTriangle> out;
    for (std::size_t t = 0; t < CompleteTriangles(part); ++t) {
        FloatTriangle triangle;
        const TVec3* corners[3] = {&part.VertexA[t], &part.VertexB[t], &part.VertexC[t]};
        for (std::size_t c = 0; c < 3; ++c) {
            const double xyz[3] = {corners[c]->x, corners[c]->y, corners[c]->z};
            // Scale and subtract in double, then round to float once. A corner at 1000010 about a
            // middle of 1000005 gives exactly 5, while floats near a million are 0.0625 apart, so
            // rounding before subtracting would lose the detail. Adding 0.0f turns -0 into +0.
            for (std::size_t k = 0; k < 3; ++k) triangle[3 * c + k] = NearestFloat(xyz[k] * scale - middle[k]) + 0.0f;
        }
        out.push_back(triangle);
    }
    return out;
}

// tinygltf leaves the vector empty when the node has no translation, which glTF defines as zero;
// callers can then index three values without asking.
std::vector<double> translationOf(const tinygltf::Node& node) {
    return node.translation.empty() ? std::vector<double>{0, 0, 0} : node.translation;
}

// Takes both lists by value because it sorts them: the writer may reorder triangles, so only the
// set counts, repeats included. The corners inside a triangle are not reordered, so a turned or
// flipped triangle fails. The floats must match exactly, with no tolerance.
void expectSameTriangles(std::vector<FloatTriangle> stored, std::vector<FloatTriangle> expected,
                         const std::string& what) {
    std::sort(stored.begin(), stored.end());
    std::sort(expected.begin(), expected.end());
    // The message gives only the two counts. When they agree, the difference lies in a coordinate
    // or in the order of corners.
    EXPECT_TRUE(stored == expected) << what << ": " << stored.size() << " triangles stored, " << expected.size()
                                    << " in the model";
}

// "(none)" keeps an absent key apart from an empty string, so a node must carry DefName even when
// the part's own is empty.
std::string defName(const tinygltf::Node& node) {
    return node.extras.Has("DefName") ? node.extras.Get("DefName").Get<std::string>() : "(none)";
}

}  // namespace

// Every triangle of every part comes back with its corners, in float, about
// the node's translation; the node carries the part's names.
TEST(Gltf, EveryRealSampleReadsBackCornerForCorner) {
    std::vector<fs::path> samples = RealModelSamples();
    samples.push_back(kData / "edge-numbers.wrl");
    samples.push_back(kData / "far-from-origin.wrl");
    for (const fs::path& path : samples) {
        const TModel model = ReadNamedModel(path);
        const tinygltf::Model gltf = loadGlb(GlbBytes(MakeGltf(model, {})));
        // A part without triangles still gets its node, which keeps node k and part k in step.
        // ASSERT, because the loop below indexes the nodes by part number.
        ASSERT_EQ(gltf.nodes.size(), model.Details.size()) << path;
        ASSERT_EQ(gltf.scenes.at(0).nodes.size(), model.Details.size()) << path;
        for (std::size_t k = 0; k < model.Details.size(); ++k) {
            const TDetail& part = model.Details[k];
            const tinygltf::Node& node = gltf.nodes[k];
            EXPECT_EQ(node.name, part.Name);
            // The JSON holds UTF-8, so DefName is compared after decoding from Windows-1251, while
            // Name is compared as it stands.
            EXPECT_EQ(defName(node), DecodeWindows1251(part.DefName));
            if (CompleteTriangles(part) == 0) {
                // -1 is tinygltf's mark for a node without a mesh.
                EXPECT_EQ(node.mesh, -1) << path << " part " << k;
                continue;
            }
            // The expected floats are taken about the translation read from the file, so this
            // proves that mesh and node agree, wherever the writer put the middle. The
            // far-from-origin test pins the middle itself.
            expectSameTriangles(storedTriangles(gltf, node), expectedTriangles(part, translationOf(node)),
                                path.filename().string() + " part " + std::to_string(k));
        }
    }
}

// A board a kilometre out keeps the micrometres between its corners: every
// corner, translation added back, lies within 1e-6 of the part's size.
TEST(Gltf, FarFromTheOriginKeepsThePrecisionOfThePartsSize) {
    const TModel model = ReadNamedModel(kData / "far-from-origin.wrl");
    for (double scale : {1.0, 0.001}) {
        const tinygltf::Model gltf = loadGlb(GlbBytes(MakeGltf(model, {.scale = scale})));
        const TDetail& part = model.Details.at(0);
        const std::vector<double> t = translationOf(gltf.nodes.at(0));
        const double size = 10 * scale;  // the board's length
        // The triangles come back in the optimised order: each stored corner
        // must be one of the model's within the bound.
        double worst = 0;
        for (const FloatTriangle& triangle : storedTriangles(gltf, gltf.nodes.at(0))) {
            for (std::size_t c = 0; c < 3; ++c) {
                // Infinity lets the first corner compared take over, and leaves `worst` infinite
                // if the part has no triangle to compare with.
                double nearest = INFINITY;
                for (std::size_t i = 0; i < CompleteTriangles(part); ++i) {
                    for (const TVec3* p : {&part.VertexA[i], &part.VertexB[i], &part.VertexC[i]}) {
                        // The distance is the largest of the three axis differences. t is double,
                        // so adding it back widens the stored float first and the sum is not
                        // rounded to float again.
                        const double d = std::max({std::fabs(triangle[3 * c] + t[0] - p->x * scale),
                                                   std::fabs(triangle[3 * c + 1] + t[1] - p->y * scale),
                                                   std::fabs(triangle[3 * c + 2] + t[2] - p->z * scale)});
                        nearest = std::min(nearest, d);
                    }
                }
                worst = std::max(worst, nearest);
            }
        }
        // The bound is 1e-5 at scale 1 and 1e-8 at 0.001. Offsets of up to 5 round to float within
        // about 2.4e-7, well inside it; absolute floats near 1000005 could be off by 0.03, far
        // outside.
        EXPECT_LE(worst, 1e-6 * size) << "scale " << scale;
        // The tolerance leaves room for a few steps of double rounding, which near a million are
        // about 1.2e-10 each.
        EXPECT_NEAR(t[0], 1000005.0 * scale, 1e-9 * scale) << "the middle of the box is the translation";
    }
}

TEST(Gltf, MaterialsFollowTheRule) {
    // The three parts differ only in the fields set here. `clear` keeps what MadePart gives, so
    // its expected row below also records those defaults.
    TDetail clear = MadePart(1, false);
    TDetail glass = MadePart(1, false);
    glass.Transparency = {0.25f};
    glass.Shininess = {1.0f};
    // Each channel is clamped by itself: 1.5 becomes 1, -0.5 becomes 0 and 0.25 stays. The
    // expected alpha of 0.75 is 1 minus the Transparency of 0.25, and an alpha below 1 goes with
    // BLEND.
    glass.Diffuse = {{1.5, -0.5, 0.25, 1.0}};  // outside [0, 1], as the exact layout may hold it
    TDetail dull = MadePart(1, false);
    dull.Shininess = {0.0f};
    const TModel model = ModelOf({clear, glass, dull});
    const tinygltf::Model gltf = loadGlb(GlbBytes(MakeGltf(model, {})));
    ASSERT_EQ(gltf.materials.size(), 3u);
    // The extension is listed once, though all three materials use it.
    EXPECT_EQ(gltf.extensionsUsed, std::vector<std::string>{"KHR_materials_specular"});

    struct Case {
        std::vector<double> base;
        std::string alpha_mode;
        double roughness;
    };
    // Roughness is the fourth root of 2 / (128 * shininess + 2): shininess 0 gives 1, 0.2 about
    // 0.519 and 1 about 0.352. double{0.2f} widens the float value on purpose; a plain 0.2 differs
    // from it in the eighth digit, more than EXPECT_DOUBLE_EQ allows.
    const Case cases[] = {
        {{0.8, 0.4, 0.0, 1.0}, "OPAQUE", std::pow(2.0 / (128 * double{0.2f} + 2), 0.25)},
        {{1.0, 0.0, 0.25, 0.75}, "BLEND", std::pow(2.0 / 130, 0.25)},
        {{0.8, 0.4, 0.0, 1.0}, "OPAQUE", 1.0},
    };
    for (std::size_t k = 0; k < 3; ++k) {
        const tinygltf::Material& m = gltf.materials[k];
        const int mesh = gltf.nodes[k].mesh;
        EXPECT_EQ(gltf.meshes.at(static_cast<std::size_t>(mesh)).primitives.at(0).material, static_cast<int>(k));
        // Compared exactly, so the numbers written to the JSON must read back as the very same
        // doubles.
        EXPECT_EQ(m.pbrMetallicRoughness.baseColorFactor, cases[k].base) << k;
        EXPECT_EQ(m.alphaMode, cases[k].alpha_mode) << k;
        EXPECT_DOUBLE_EQ(m.pbrMetallicRoughness.roughnessFactor, cases[k].roughness) << k;
        EXPECT_EQ(m.pbrMetallicRoughness.metallicFactor, 0.0);
        EXPECT_EQ(m.emissiveFactor, (std::vector<double>{0.0, 0.0, 0.1}));
        EXPECT_TRUE(m.doubleSided);
        const tinygltf::Value& specular = m.extensions.at("KHR_materials_specular").Get("specularColorFactor");
        ASSERT_EQ(specular.ArrayLen(), 3u);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(specular.Get(c).GetNumberAsDouble(), 0.5);
    }
}

// Corners equal in position and normal become one vertex, others stay apart;
// a part under 65,536 vertices takes 16-bit indices, a bigger one 32-bit.
TEST(Gltf, CornersWeldAndIndicesTakeTheNarrowestWidth) {
    struct Case {
        std::size_t triangles;
        bool shared;
        std::size_t vertices;
        int index_type;
    };
    // Four triangles on the same three corners weld to 3 vertices. Unshared, 21845 triangles give
    // 65535 vertices, whose highest index is 65534; glTF keeps 65535 out of 16-bit indices as the
    // restart value. One triangle more gives 65538 vertices and needs 32 bits.
    const Case cases[] = {
        {4, true, 3, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT},
        {21845, false, 65535, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT},
        {21846, false, 65538, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT},
    };
    for (const Case& c : cases) {
        const TModel model = ModelOf({MadePart(c.triangles, c.shared)});
        const tinygltf::Model gltf = loadGlb(GlbBytes(MakeGltf(model, {})));
        const tinygltf::Primitive& primitive = gltf.meshes.at(0).primitives.at(0);
        EXPECT_EQ(gltf.accessors.at(static_cast<std::size_t>(primitive.attributes.at("POSITION"))).count, c.vertices);
        const tinygltf::Accessor& indices = gltf.accessors.at(static_cast<std::size_t>(primitive.indices));
        EXPECT_EQ(indices.componentType, c.index_type) << c.triangles;
        // Welding merges vertices, not triangles: the four equal triangles still take 12 indices.
        EXPECT_EQ(indices.count, 3 * c.triangles);
        expectSameTriangles(storedTriangles(gltf, gltf.nodes[0]),
                            expectedTriangles(model.Details[0], translationOf(gltf.nodes[0])), "made part");
        // Normals come out of length 1 (the model's are 2 long).
        const auto* normals = reinterpret_cast<const float*>(accessorData(gltf, primitive.attributes.at("NORMAL")));
        EXPECT_EQ(normals[2], 1.0f);
    }

    // The same corners with two normals are two vertices each.
    TDetail two_normals = MadePart(2, true);
    // Entry 1 serves all three corners of the second triangle, so 3 positions with 2 normals make
    // 6 vertices; with equal normals they would weld to 3.
    two_normals.Normals[1] = {0, 0, -1};
    const tinygltf::Model gltf = loadGlb(GlbBytes(MakeGltf(ModelOf({two_normals}), {})));
    EXPECT_EQ(gltf.accessors.at(0).count, 6u);
}

TEST(Gltf, ScaleMultipliesEveryPosition) {
    const TModel model = ReadNamedModel(kData / "edge-numbers.wrl");
    const double scale = 0.00254;
    const tinygltf::Model gltf = loadGlb(GlbBytes(MakeGltf(model, {.scale = scale})));
    for (std::size_t k = 0; k < model.Details.size(); ++k) {
        if (CompleteTriangles(model.Details[k]) == 0) continue;
        // The translation read back is already scaled, so the expected side scales each corner
        // before subtracting it. A writer that scaled the mesh but not the node, or the reverse,
        // would fail here.
        expectSameTriangles(storedTriangles(gltf, gltf.nodes[k]),
                            expectedTriangles(model.Details[k], translationOf(gltf.nodes[k]), scale), "scaled");
    }
}

// An empty model is a valid document with no buffer; a part that glTF cannot
// hold is refused, not written with nulls.
TEST(Gltf, EmptyModelsAndPositionsGltfCannotHold) {
    const GltfDocument empty = MakeGltf(TModel{}, {});
    EXPECT_EQ(empty.bin, "");
    // glTF allows neither an empty array nor a buffer of length zero, so the key has to be absent
    // altogether. The search cannot trip over "bufferViews", which does not contain "buffers".
    EXPECT_EQ(empty.json.find("buffers"), std::string::npos);
    const tinygltf::Model gltf = loadGlb(GlbBytes(empty));
    EXPECT_TRUE(gltf.nodes.empty());

    TDetail infinite = MadePart(1, false);
    infinite.VertexB[0].x = INFINITY;
    EXPECT_THROW(MakeGltf(ModelOf({infinite}), {}), MesharoError);
    TDetail beyond_float = MadePart(1, false);
    // The largest float is about 3.4e38, and half of 1e300 is still far above it.
    beyond_float.VertexB[0].x = 1e300;  // finite, but no float holds it relative to its middle
    EXPECT_THROW(MakeGltf(ModelOf({beyond_float}), {}), MesharoError);
}

TEST(Gltf, FileUrisEscapeEveryByteOutsideTheUnreservedSet) {
    EXPECT_EQ(FileUri("model.bin"), "model.bin");
    EXPECT_EQ(FileUri("my model#1.bin"), "my%20model%231.bin");
    EXPECT_EQ(FileUri("модель.bin"), "%D0%BC%D0%BE%D0%B4%D0%B5%D0%BB%D1%8C.bin");
    EXPECT_EQ(GltfBinPath("out/a.gltf"), "out/a.bin");
    EXPECT_EQ(GltfBinPath("out/a.json"), "out/a.json.bin");
}

// One document serves both files: the .gltf made from the GLB's document is
// byte for byte the one made with its .bin's uri, the .bin passed first, and
// a model without triangles gives the .gltf alone.
TEST(Gltf, TheGltfBesideItsBinIsTheGlbDocumentNamingItsBuffer) {
    std::vector<fs::path> samples = RealModelSamples();
    samples.push_back(kData / "edge-numbers.wrl");
    std::vector<TModel> models;
    for (const fs::path& path : samples) models.push_back(ReadNamedModel(path));
    // An empty model covers the case where the .gltf is passed alone.
    models.emplace_back();
    for (const TModel& model : models) {
        // Made once without a uri and used for all three paths below, so PutGltfFiles has to bring
        // in the buffer's name itself.
        const GltfDocument glb = MakeGltf(model, {});
        // Each row is the .gltf's path, the .bin's path and the uri. The uri has no folder, since
        // it is resolved relative to the .gltf, and it is escaped while the path on disk is not.
        for (const auto& [path, bin, uri] : {std::tuple{"out/model.gltf", "out/model.bin", "model.bin"},
                                             std::tuple{"my model#1.gltf", "my model#1.bin", "my%20model%231.bin"},
                                             std::tuple{"out/a.json", "out/a.json.bin", "a.json.bin"}}) {
            std::vector<std::pair<std::string, std::string>> files;
            // The callback only collects what it is given, in order, so nothing is written to
            // disk.
            PutGltfFiles(glb, path,
                         [&](const std::string& file, const std::string& bytes) { files.emplace_back(file, bytes); });
            std::vector<std::pair<std::string, std::string>> expected;
            const GltfDocument gltf = MakeGltf(model, {}, uri);
            if (!gltf.bin.empty()) expected.emplace_back(bin, gltf.bin);
            expected.emplace_back(path, gltf.json);
            // Comparing the whole lists checks names, bytes, the number of files and their order
            // at once.
            EXPECT_EQ(files, expected) << path << ", " << model.Details.size() << " parts";
        }
    }
}

// Every real sample's GLB, one .gltf with its .bin under a name that needs
// escaping, and the fixtures of the edge cases pass the Khronos validator
// with no error and no warning, and hold the model's triangles.
TEST(Gltf, KhronosValidatorPassesEveryRealSample) {
    // The path comes from the build and may be empty. In that case, or when the package is not in
    // the folder, the test counts as skipped, not failed.
    const fs::path validator = MESHARO_GLTF_VALIDATOR;
    if (validator.empty() || !fs::exists(validator / "node_modules" / "gltf-validator")) {
        GTEST_SKIP() << "the glTF-Validator is not installed; scripts/test installs it and configures "
                        "-DMESHARO_GLTF_VALIDATOR=DIR";
    }
    const ScratchFolder dir;
    struct Output {
        fs::path input;
        fs::path file;
        std::size_t triangles;
    };
    std::vector<Output> outputs;
    std::vector<fs::path> inputs = RealModelSamples();
    inputs.push_back(kData / "edge-numbers.wrl");
    inputs.push_back(kData / "far-from-origin.wrl");
    for (const fs::path& input : inputs) {
        // Outputs are named by the input's stem, so the stems of all inputs must differ: a
        // repeated one would overwrite the earlier .glb while both entries stayed in the list. The
        // triangle count comes from the model as read, not from the converter.
        outputs.push_back({input, dir / (input.stem().string() + ".glb"), TriangleTotal(ReadNamedModel(input))});
        const ProgramRun run = RunConvert({input.string(), "--glb", outputs.back().file.string()});
        ASSERT_EQ(run.exit_code, 0) << run.err;
    }
    const fs::path input = fs::path(MESHARO_REAL_SAMPLES) / "3dsmax8_ant.wrl";
    // The space, the # and the Cyrillic letters each need escaping in the uri but not on disk,
    // where the .bin is looked for below.
    outputs.push_back({input, dir / "модель #1.gltf", TriangleTotal(ReadNamedModel(input))});
    const ProgramRun gltf = RunConvert({input.string(), "--gltf", outputs.back().file.string(), "--scale", "0.00254"});
    ASSERT_EQ(gltf.exit_code, 0) << gltf.err;
    EXPECT_TRUE(fs::exists(dir / "модель #1.bin"));

    std::vector<std::string> argv = {MESHARO_NODE, MESHARO_VALIDATE_SCRIPT, validator.string()};
    // The files go in the order of `outputs`, because the report is matched to them by position.
    for (const Output& output : outputs) argv.push_back(output.file.string());
    const ProgramRun run = RunProgram(argv);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    // Counts the files reported so far. Each file has one line starting with its path, and lines
    // indented by two spaces are findings about the file before, hence next - 1.
    std::size_t next = 0;
    while (std::getline(lines, line)) {
        if (line.starts_with("  ")) {
            ADD_FAILURE() << outputs.at(next - 1).input.filename() << ":" << line;
            continue;
        }
        // More file lines than outputs would read past the list, so the test stops here.
        ASSERT_LT(next, outputs.size()) << line;
        const Output& output = outputs[next++];
        // Cuts the path off by its length, leaving two zero counts and the number of triangles: a
        // clean file of 12 triangles ends in " 0 0 12".
        const std::string tail = line.substr(output.file.string().size());
        EXPECT_EQ(tail, " 0 0 " + std::to_string(output.triangles)) << output.input.filename();
    }
    // Catches a report that ends early, which would otherwise pass with some files unchecked.
    EXPECT_EQ(next, outputs.size()) << run.out;
}
