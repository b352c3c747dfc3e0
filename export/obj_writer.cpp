/*
 * Writes a model as OBJ text with its MTL, or as binary STL. ObjText numbers distinct positions
 * and normals over all parts and writes each value when it first comes, while MtlText makes one
 * material per part under the same identifiers, which is what ties the two texts together.
 * PutObjFiles passes both to a sink. WriteStl needs no numbering and streams fixed-size records in
 * blocks, so its output is not held whole.
 */
#include "export/obj_writer.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "export/c_source.h"
#include "export/indexed_mesh.h"
#include "model/codepage.h"
#include "model/errors.h"
#include "model/nearest_float.h"

namespace mesharo {

namespace {

static_assert(std::endian::native == std::endian::little, "the STL records are written in the machine's byte order");

void putNumber(std::string& out, double value) {
    // std::to_chars gives the shortest text that reads back to the same double, at most 24
    // characters, and ignores the locale; it adds no NUL, hence the explicit end.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value + 0.0);  // no "-0"
    out.append(buffer, result.ptr);
}

// A float as the shortest text that reads back to it as a float.
void putFloat(std::string& out, float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value + 0.0f);
    out.append(buffer, result.ptr);
}

void putTriple(std::string& out, const char* key, double x, double y, double z) {
    out += key;
    for (double v : {x, y, z}) {
        out += ' ';
        putNumber(out, v);
    }
    out += '\n';
}

struct VecHash {
    std::size_t operator()(const TVec3& v) const noexcept {
        std::uint64_t h = 0;
        // Adding 0.0 turns -0.0 into 0.0: the two are equal but differ in bits, and equal keys
        // must hash alike.
        for (double d : {v.x + 0.0, v.y + 0.0, v.z + 0.0}) {
            h ^= std::bit_cast<std::uint64_t>(d) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        }
        return static_cast<std::size_t>(h);
    }
};

// Numbers 1, 2, 3 … in the order the values first come: OBJ counts its
// vertices and normals over the whole file.
class Numbering {
public:
    // The number of `v`, and whether it is new (then it is to be written).
    std::pair<std::size_t, bool> number(const TVec3& v) {
        // The number offered is the size before the insertion plus 1, and emplace drops it when
        // the key is already there: A, B, A gives 1, 2, 1 and leaves no gap.
        const auto [it, fresh] = m_numbers.emplace(TVec3{v.x + 0.0, v.y + 0.0, v.z + 0.0}, m_numbers.size() + 1);
        return {it->second, fresh};
    }

private:
    std::unordered_map<TVec3, std::size_t, VecHash> m_numbers;
};

TVec3 scaled(const TVec3& v, double scale) { return {v.x * scale, v.y * scale, v.z * scale}; }

float first(const std::vector<float>& list) { return list.empty() ? 0.0f : list[0]; }

void putColour(std::string& out, const char* key, const std::vector<TRGBA>& list) {
    const TRGBA c = list.empty() ? TRGBA{} : list[0];
    putTriple(out, key, c.r, c.g, c.b);
}

}  // namespace

std::string ObjText(const TModel& model, double scale, std::string_view mtl_name) {
    const std::vector<std::string> ids = PartIdentifiers(model);
    std::string out = "# Made by mesharo-convert: " + std::to_string(model.Details.size()) + " parts\n";
    out += "mtllib " + std::string(mtl_name) + "\n";
    // These outlive the part loop, so a face may name a vertex written under an earlier part;
    // starting afresh for each part would break the file-wide numbering.
    Numbering positions, normals;
    std::string faces;
    for (std::size_t k = 0; k < model.Details.size(); ++k) {
        const TDetail& part = model.Details[k];
        out += "# part " + std::to_string(k) + ": " + part.Name + "\no " + ids[k] + "\n";
        // Faces are kept back until the part's last v and vn lines are out. The assignment also
        // drops the previous part's faces.
        faces = "usemtl " + ids[k] + "\n";
        const std::size_t count = CompleteTriangles(part);
        for (std::size_t t = 0; t < count; ++t) {
            const TVec3 corners[3] = {scaled(part.VertexA[t], scale), scaled(part.VertexB[t], scale),
                                      scaled(part.VertexC[t], scale)};
            std::size_t number[3];
            for (int c = 0; c < 3; ++c) {
                const TVec3& p = corners[c];
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                    throw MesharoError("part " + std::to_string(k) +
                                       ": OBJ holds finite positions only, and this part "
                                       "has one that is not");
                }
                const auto [n, fresh] = positions.number(p);
                if (fresh) putTriple(out, "v", p.x, p.y, p.z);
                number[c] = n;
            }
            const TVec3 normal = UnitTriangleNormal(part.Normals[t], corners[0], corners[1], corners[2]);
            const auto [n, fresh] = normals.number(normal);
            if (fresh) putTriple(out, "vn", normal.x, normal.y, normal.z);
            faces += 'f';
            // A flat quad A B C D with one normal, cut into A B C and A C D, gives f 1//1 2//1
            // 3//1 and f 1//1 3//1 4//1 when it comes first in the file; the gap between the
            // slashes is the unused texture index.
            for (std::size_t p : number) faces += ' ' + std::to_string(p) + "//" + std::to_string(n);
            faces += '\n';
        }
        out += faces;
    }
    return out;
}

std::string MtlText(const TModel& model) {
    const std::vector<std::string> ids = PartIdentifiers(model);
    std::string out = "# Made by mesharo-convert: one material per part\n";
    for (std::size_t k = 0; k < model.Details.size(); ++k) {
        const TDetail& part = model.Details[k];
        out += "\nnewmtl " + ids[k] + "\n";
        putColour(out, "Kd", part.Diffuse);
        putColour(out, "Ks", part.Specular);
        putColour(out, "Ke", part.Emission);
        // VRML97's shininess is OpenGL's Phong exponent divided by 128.
        out += "Ns ";
        // A shininess of 0.2 gives Ns 25.6, and an empty list gives 0.
        putFloat(out, 128.0f * first(part.Shininess));
        out += "\nd ";
        // MTL's d is opacity, so a transparency of 0.25 gives 0.75 and an empty list gives 1.
        putFloat(out, 1.0f - first(part.Transparency));
        out += "\nillum 2\n";
    }
    return out;
}

std::string ObjMtlPath(const std::string& obj_path) {
    if (obj_path.size() >= 4 && obj_path.compare(obj_path.size() - 4, 4, ".obj") == 0) {
        return obj_path.substr(0, obj_path.size() - 4) + ".mtl";
    }
    return obj_path + ".mtl";
}

void PutObjFiles(const TModel& model, const std::string& path, double scale, const FileSink& sink) {
    const std::string mtl_path = ObjMtlPath(path);
    const std::size_t slash = mtl_path.find_last_of('/');
    // ObjText throws for a position that is not finite, so it runs before the first sink call. It
    // gets the bare file name for mtllib, since both files share a folder.
    const std::string obj = ObjText(model, scale, slash == std::string::npos ? mtl_path : mtl_path.substr(slash + 1));
    sink(mtl_path, MtlText(model));
    sink(path, obj);
}

void WriteObjFiles(const TModel& model, const std::string& path, double scale) {
    PutObjFiles(model, path, scale, SaveBytes);
}

std::uint64_t StlSize(const TModel& model) {
    std::uint64_t triangles = 0;
    for (const TDetail& part : model.Details) triangles += CompleteTriangles(part);
    // 80 header bytes and a 4-byte count, then 50 per triangle: 12 floats of 4 bytes and 2
    // attribute bytes. Two triangles make 184.
    return 84 + 50 * triangles;
}

void WriteStl(const TModel& model, double scale, const ByteSink& sink) {
    const std::uint64_t triangles = (StlSize(model) - 84) / 50;
    // Tested before the sink gets anything and before the count is narrowed to 32 bits.
    if (triangles > 0xFFFFFFFFu) throw MesharoError("binary STL holds at most 4,294,967,295 triangles");
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::string block;
    // A block is sent once it reaches kBlock, so it passes that by less than one 50-byte record
    // and need not grow. The first one leaves after 20,970 triangles, at 84 + 50 * 20,970 =
    // 1,048,584 bytes.
    block.reserve(kBlock + 50);
    // The header must not begin with "solid", which would make it ASCII STL to some readers.
    const char header[80] = "Binary STL made by mesharo-convert";
    block.append(header, sizeof header);
    const auto count = static_cast<std::uint32_t>(triangles);
    block.append(reinterpret_cast<const char*>(&count), 4);
    const auto putFloats = [&](double x, double y, double z) {
        const float v[3] = {NearestFloat(x), NearestFloat(y), NearestFloat(z)};
        block.append(reinterpret_cast<const char*>(v), sizeof v);
    };
    for (const TDetail& part : model.Details) {
        const std::size_t n = CompleteTriangles(part);
        for (std::size_t t = 0; t < n; ++t) {
            const TVec3 a = scaled(part.VertexA[t], scale);
            const TVec3 b = scaled(part.VertexB[t], scale);
            const TVec3 c = scaled(part.VertexC[t], scale);
            const TVec3 normal = UnitTriangleNormal(part.Normals[t], a, b, c);
            putFloats(normal.x, normal.y, normal.z);
            for (const TVec3* p : {&a, &b, &c}) putFloats(p->x, p->y, p->z);
            block.append(2, '\0');
            if (block.size() >= kBlock) {
                sink(block.data(), block.size());
                block.clear();
            }
        }
    }
    // Sends what is left; a model without triangles still gets its 84 bytes here.
    if (!block.empty()) sink(block.data(), block.size());
}

void WriteStlFile(const TModel& model, const std::string& path, double scale) {
    SaveFile(path, [&](const ByteSink& sink) { WriteStl(model, scale, sink); });
}

}  // namespace mesharo
