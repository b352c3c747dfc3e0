/*
 * Turns a model into glTF JSON plus one binary buffer, and packs the two as a GLB or as a .gltf
 * beside a .bin. MakeGltf walks the parts, gets an indexed mesh for each and appends its bytes to
 * the buffer while the JSON arrays grow in step, so entries refer to one another by position in
 * those arrays. GlbBytes and PutGltfFiles both start from a document made without a uri.
 * PutGltfFiles edits the finished JSON text, so it depends on the key order MakeGltf leaves at the
 * end.
 */
#include "export/gltf_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/indexed_mesh.h"
#include "model/codepage.h"
#include "model/errors.h"

namespace mesharo {

namespace {

// The buffer holds the floats and indices as this machine stores them, and
// glTF stores them little-endian.
static_assert(std::endian::native == std::endian::little, "the glTF buffer is written in the machine's byte order");

using Json = nlohmann::ordered_json;

constexpr int kFloat = 5126;
constexpr int kUnsignedShort = 5123;
constexpr int kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;
constexpr int kTriangles = 4;
constexpr std::uint32_t kGlbMagic = 0x46546C67;   // "glTF"
constexpr std::uint32_t kJsonChunk = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t kBinChunk = 0x004E4942;   // "BIN\0"

// The NaN test comes first because std::clamp hands NaN back, and the JSON library writes NaN as
// null, which is no number to a glTF reader.
double unit(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

Json colour(const std::vector<TRGBA>& list) {
    const TRGBA c = list.empty() ? TRGBA{} : list[0];
    return Json::array({unit(c.r), unit(c.g), unit(c.b)});
}

// VRML97's shininess s (0 to 1) is OpenGL's Phong exponent n = 128 s. The
// Blinn-Phong lobe of exponent n matches the microfacet lobe of width
// alpha with alpha² = 2 / (n + 2), and glTF's roughness is sqrt(alpha).
double roughnessFromShininess(float shininess) {
    // Shininess 0 gives n = 0 and roughness 1; 0.25 gives n = 32 and (2 / 34)^0.25, about 0.49; 1
    // gives n = 128 and about 0.35. The clamp keeps n + 2 at 2 or more, so the result never passes
    // 1.
    const double n = 128.0 * unit(shininess);
    return std::pow(2.0 / (n + 2.0), 0.25);
}

Json material(const TDetail& part) {
    // glTF wants opacity: a transparency of 0.25 becomes alpha 0.75 and BLEND, while an empty list
    // or a value of 0 or less gives alpha 1 and OPAQUE.
    const double alpha = unit(1.0 - (part.Transparency.empty() ? 0.0 : double{part.Transparency[0]}));
    Json base = colour(part.Diffuse);
    base.push_back(alpha);
    Json m;
    m["name"] = part.Name;
    m["pbrMetallicRoughness"] = {
        {"baseColorFactor", base},
        {"metallicFactor", 0.0},
        {"roughnessFactor", roughnessFromShininess(part.Shininess.empty() ? 0.0f : part.Shininess[0])}};
    m["emissiveFactor"] = colour(part.Emission);
    m["alphaMode"] = alpha < 1.0 ? "BLEND" : "OPAQUE";
    m["doubleSided"] = true;
    m["extensions"] = {{"KHR_materials_specular", {{"specularColorFactor", colour(part.Specular)}}}};
    return m;
}

bool finite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Pads the whole buffer to a multiple of 4 after the data, so that the next view starts aligned
// for floats and 32-bit indices: three 16-bit indices take 6 bytes and get 2 zeros, 8 bytes get
// none.
void append(std::string& bin, const void* data, std::size_t size) {
    bin.append(static_cast<const char*>(data), size);
    bin.append((4 - bin.size() % 4) % 4, '\0');
}

void putLittle32(std::string& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

}  // namespace

GltfDocument MakeGltf(const TModel& model, const GltfOptions& options, std::string_view bin_uri) {
    GltfDocument document;
    std::string& bin = document.bin;
    Json nodes = Json::array(), meshes = Json::array(), materials = Json::array();
    Json accessors = Json::array(), views = Json::array();
    // bin.size() must be read before append moves it on, as it is the view's offset. byteLength
    // leaves the padding out, and the returned index is what an accessor's bufferView holds.
    const auto view = [&](const void* data, std::size_t size, int target) {
        views.push_back({{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", size}, {"target", target}});
        append(bin, data, size);
        return views.size() - 1;
    };
    IndexedMeshOptions mesh_options;
    mesh_options.scale = options.scale;
    mesh_options.relative = true;
    mesh_options.unit_normals = true;

    for (std::size_t k = 0; k < model.Details.size(); ++k) {
        const TDetail& part = model.Details[k];
        Json node;
        node["name"] = part.Name;
        node["extras"] = {{"DefName", DecodeWindows1251(part.DefName)}};
        const IndexedMesh mesh = MakeIndexedMesh(part, mesh_options);
        // A part without complete triangles still gets a node, but no mesh, material or accessors,
        // so node k stays part k.
        if (!mesh.indices.empty()) {
            if (!std::isfinite(mesh.middle[0]) || !std::isfinite(mesh.middle[1]) || !std::isfinite(mesh.middle[2]) ||
                !finite3(mesh.min) || !finite3(mesh.max)) {
                throw MesharoError("part " + std::to_string(k) +
                                   ": glTF holds finite positions only, and this part has one that is not (or that "
                                   "no float holds at this scale)");
            }
            const std::size_t vertices = mesh.VertexCount();
            Json position = {
                {"bufferView", view(mesh.positions.data(), mesh.positions.size() * sizeof(float), kArrayBuffer)},
                {"componentType", kFloat},
                {"count", vertices},
                {"type", "VEC3"},
                {"min", Json::array({mesh.min[0], mesh.min[1], mesh.min[2]})},
                {"max", Json::array({mesh.max[0], mesh.max[1], mesh.max[2]})}};
            accessors.push_back(std::move(position));
            accessors.push_back(
                {{"bufferView", view(mesh.normals.data(), mesh.normals.size() * sizeof(float), kArrayBuffer)},
                 {"componentType", kFloat},
                 {"count", vertices},
                 {"type", "VEC3"}});
            // Under 65,536 vertices every index, 65,535 (the restart value) included, fits 16 bits.
            std::size_t indices_view;
            int index_type;
            // With 65,535 vertices the highest index is 65,534, so the 16-bit form never holds
            // 65,535; one vertex more would need that value and goes to 32 bits.
            if (vertices < 65536) {
                const std::vector<std::uint16_t> small(mesh.indices.begin(), mesh.indices.end());
                indices_view = view(small.data(), small.size() * sizeof(std::uint16_t), kElementArrayBuffer);
                index_type = kUnsignedShort;
            } else {
                indices_view =
                    view(mesh.indices.data(), mesh.indices.size() * sizeof(std::uint32_t), kElementArrayBuffer);
                index_type = kUnsignedInt;
            }
            accessors.push_back({{"bufferView", indices_view},
                                 {"componentType", index_type},
                                 {"count", mesh.indices.size()},
                                 {"type", "SCALAR"}});
            // The three accessors just added are position, normal and indices, in that order: for
            // the second part with a mesh the size is 6, so they are 3, 4 and 5. Another accessor
            // added above would shift this count.
            const std::size_t first = accessors.size() - 3;
            materials.push_back(material(part));
            Json primitive = {{"attributes", {{"POSITION", first}, {"NORMAL", first + 1}}},
                              {"indices", first + 2},
                              {"material", materials.size() - 1},
                              {"mode", kTriangles}};
            meshes.push_back({{"name", node["name"]}, {"primitives", Json::array({std::move(primitive)})}});
            node["mesh"] = meshes.size() - 1;
            node["translation"] = Json::array({mesh.middle[0], mesh.middle[1], mesh.middle[2]});
        }
        nodes.push_back(std::move(node));
    }

    Json root;
    root["asset"] = {{"version", "2.0"}, {"generator", options.generator}};
    if (!materials.empty()) root["extensionsUsed"] = Json::array({"KHR_materials_specular"});
    root["scene"] = 0;
    Json scene = Json::object();
    // glTF does not allow empty arrays, so nodes, meshes and the lists that go with them are left
    // out when there is nothing in them.
    if (!nodes.empty()) {
        Json list = Json::array();
        for (std::size_t k = 0; k < nodes.size(); ++k) list.push_back(k);
        scene["nodes"] = std::move(list);
    }
    root["scenes"] = Json::array({std::move(scene)});
    if (!nodes.empty()) root["nodes"] = std::move(nodes);
    if (!meshes.empty()) {
        root["meshes"] = std::move(meshes);
        root["materials"] = std::move(materials);
        root["accessors"] = std::move(accessors);
        root["bufferViews"] = std::move(views);
        // buffers has to stay the last member of root, and uri the last member of this object:
        // Json keeps insertion order, and PutGltfFiles inserts the uri just before the closing
        // characters.
        Json buffer = {{"byteLength", bin.size()}};
        if (!bin_uri.empty()) buffer["uri"] = std::string(bin_uri);
        root["buffers"] = Json::array({std::move(buffer)});
    }
    // The names are UTF-8 decoded from Windows-1251 and so always valid;
    // should one not be, it is mended rather than failing the file.
    document.json = root.dump(-1, ' ', false, Json::error_handler_t::replace);
    return document;
}

std::string GlbBytes(const GltfDocument& document) {
    // Chunk lengths are multiples of 4 and count the padding: 10 bytes of JSON give 13 / 4 * 4 =
    // 12.
    const std::size_t json_length = (document.json.size() + 3) / 4 * 4;
    const std::size_t bin_length = (document.bin.size() + 3) / 4 * 4;
    const std::size_t total = 12 + 8 + json_length + (document.bin.empty() ? 0 : 8 + bin_length);
    // Tested before the casts below, which would silently drop the high bits; each chunk length
    // written is smaller than total, so one test covers them too.
    if (total > 0xFFFFFFFFu) throw MesharoError("the GLB file would pass the 4 GiB its length field can hold");
    std::string out;
    out.reserve(total);
    putLittle32(out, kGlbMagic);
    putLittle32(out, 2);
    putLittle32(out, static_cast<std::uint32_t>(total));
    putLittle32(out, static_cast<std::uint32_t>(json_length));
    putLittle32(out, kJsonChunk);
    out += document.json;
    out.append(json_length - document.json.size(), ' ');
    if (!document.bin.empty()) {
        putLittle32(out, static_cast<std::uint32_t>(bin_length));
        putLittle32(out, kBinChunk);
        out += document.bin;
        out.append(bin_length - document.bin.size(), '\0');
    }
    return out;
}

std::string GltfBinPath(const std::string& gltf_path) {
    constexpr std::string_view kExtension = ".gltf";
    // The comparison is case-sensitive: a/model.gltf gives a/model.bin, but model.GLTF gives
    // model.GLTF.bin.
    if (gltf_path.size() >= kExtension.size() &&
        gltf_path.compare(gltf_path.size() - kExtension.size(), kExtension.size(), kExtension) == 0) {
        return gltf_path.substr(0, gltf_path.size() - kExtension.size()) + ".bin";
    }
    return gltf_path + ".bin";
}

std::string FileUri(std::string_view name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri;
    for (char c : name) {
        // Unsigned, so that bytes from 0x80 up shift to a table index of 8 to 15 rather than a
        // negative one: C3 A9 becomes %C3%A9.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 15];
        }
    }
    return uri;
}

namespace {

std::string fileName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void WriteGlbFile(const TModel& model, const std::string& path, const GltfOptions& options) {
    SaveBytes(path, GlbBytes(MakeGltf(model, options)));
}

void PutGltfFiles(const GltfDocument& glb_document, const std::string& gltf_path, const FileSink& sink) {
    if (glb_document.bin.empty()) {
        sink(gltf_path, glb_document.json);  // no buffer, so no uri to name
        return;
    }
    const std::string bin_path = GltfBinPath(gltf_path);
    // The buffer is the last member of the compact JSON's last object, which
    // ends the text as "}]}": the uri goes in before those three characters,
    // where MakeGltf puts it. FileUri leaves nothing a JSON string escapes.
    std::string json = glb_document.json;
    // Turns {"byteLength":36}]} into {"byteLength":36,"uri":"model.bin"}]}. The document must have
    // been made without a uri, or the buffer would get two.
    json.insert(json.size() - 3, ",\"uri\":\"" + FileUri(fileName(bin_path)) + '"');
    // The .bin goes first so that a sink that throws on it is never given a .gltf naming a buffer
    // that was not saved.
    sink(bin_path, glb_document.bin);
    sink(gltf_path, json);
}

void WriteGltfFiles(const TModel& model, const std::string& path, const GltfOptions& options) {
    PutGltfFiles(MakeGltf(model, options), path, SaveBytes);
}

}  // namespace mesharo
