#include "vrml97/layout_writer.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "vrml97/vrml_lexer.h"

namespace mesharo {
namespace {

constexpr size_t kMaxNameLength = 64;

void appendNumber(std::string& out, double d) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, end);
}

void appendTriple(std::string& out, double a, double b, double c) {
    appendNumber(out, a);
    out += ' ';
    appendNumber(out, b);
    out += ' ';
    appendNumber(out, c);
}

void appendInt(std::string& out, int32_t v) {
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, end);
}

bool finite(const TVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void writeMaterial(std::string& out, const ShapeMaterial& m) {
    // Three indentation characters, the field name, one blank, the values:
    // the importer cuts the values at columns 17, 18, 18, 21, 14 and 17.
    out += "\t\t\tdiffuseColor ";
    appendTriple(out, m.diffuse.x, m.diffuse.y, m.diffuse.z);
    out += "\n\t\t\tspecularColor ";
    appendTriple(out, m.specular.x, m.specular.y, m.specular.z);
    out += "\n\t\t\temissiveColor ";
    appendTriple(out, m.emissive.x, m.emissive.y, m.emissive.z);
    out += "\n\t\t\tambientIntensity ";
    appendNumber(out, m.ambientIntensity);
    out += "\n\t\t\tshininess ";
    appendNumber(out, m.shininess);
    out += "\n\t\t\ttransparency ";
    appendNumber(out, m.transparency);
    out += '\n';
}

// Rows of four indentation characters; every row but the last ends with ",".
void writeVectorRows(std::string& out, const std::vector<TVec3>& rows) {
    for (size_t i = 0; i < rows.size(); ++i) {
        out += "\t\t\t\t";
        appendTriple(out, rows[i].x, rows[i].y, rows[i].z);
        out += i + 1 < rows.size() ? ",\n" : "\n";
    }
}

// `define`: the part's first shape, which writes its material; the others reuse it.
void writeShape(std::string& out, const MeshShape& shape, const std::string& id, const ShapeMaterial& material,
                bool define) {
    RefuseUnwritable(shape);
    out += "Shape {\n";
    if (!define) {
        out += "\tappearance USE " + id + "\n";
    } else {
        // Column 1 indentation, "appearance DEF" at 2-15, the identifier from
        // 17, and " Appearance {" as the last 13 characters.
        out += "\tappearance DEF " + id + " Appearance {\n";
        out += "\t\tmaterial Material {\n";
        writeMaterial(out, material);
        out += "\t\t}\n\t}\n";
    }
    out += "\tgeometry IndexedFaceSet {\n";
    if (!shape.solid) out += "\t\tsolid FALSE\n";
    out += "\t\tcoord Coordinate {\n\t\t\tpoint [\n";
    writeVectorRows(out, shape.points);
    out += "\t\t\t]\n\t\t}\n\t\tnormal Normal {\n\t\t\tvector [\n";
    writeVectorRows(out, shape.normals);
    out += "\t\t\t]\n\t\t}\n\t\tcoordIndex [\n";
    for (size_t i = 0; i < shape.triangles.size(); ++i) {
        const TIndex3& t = shape.triangles[i];
        out += "\t\t\t";
        appendInt(out, t.a);
        out += ", ";
        appendInt(out, t.b);
        out += ", ";
        appendInt(out, t.c);
        out += i + 1 < shape.triangles.size() ? ", -1,\n" : ", -1\n";
    }
    out += "\t\t]\n\t}\n}\n";
}

}  // namespace

void RefuseUnwritable(const MeshShape& shape) {
    // A point and the normal that goes with it.
    for (size_t i = 0; i < shape.points.size(); ++i)
        if (!finite(shape.points[i]) || (i < shape.normals.size() && !finite(shape.normals[i])))
            throw VrmlError("a point or normal of this shape lies beyond the range of numbers after its transforms",
                            shape.line);
}

std::string ShortestNumber(double d) {
    std::string s;
    appendNumber(s, d);
    return s;
}

std::string SafeLayoutName(std::string_view name) {
    std::string s;
    for (char c : name) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        s += keep ? c : '_';
        if (s.size() == kMaxNameLength) break;
    }
    if (s.empty()) return s;
    if (s.front() >= '0' && s.front() <= '9') s.insert(s.begin(), '_');
    // The importer tests every line for these words; an "_" after the first
    // letter keeps a name from ever holding one.
    for (std::string_view word : {"diffuse", "point", "vector", "coordIndex"}) {
        for (size_t at = s.find(word); at != std::string::npos; at = s.find(word, at + 1)) s.insert(at + 1, "_");
    }
    static const std::unordered_set<std::string_view> kKeywords = {
        "DEF",   "USE",   "IS",           "ROUTE",   "TO",       "PROTO", "EXTERNPROTO", "NULL",  "TRUE",
        "FALSE", "field", "exposedField", "eventIn", "eventOut", "AS",    "IMPORT",      "EXPORT"};
    if (kKeywords.count(s)) s += '_';
    return s;
}

LayoutParts AssignLayoutParts(const std::vector<MeshShape>& shapes) {
    LayoutParts parts;
    parts.part_of.assign(shapes.size(), LayoutParts::kNoPart);
    // Parts are found by a hash of what makes them one (material and
    // Appearance name), so that a file of a million shapes of distinct
    // materials costs a million looks, not a million squared. The hash agrees
    // with ==: both zeros hash alike, and a NaN, equal to nothing, may hash
    // as it likes.
    const auto hash = [&shapes](std::size_t s) {
        const MeshShape& shape = shapes[s];
        const ShapeMaterial& m = shape.material;
        std::size_t h = std::hash<std::string>{}(shape.appearanceName);
        for (double d : {m.diffuse.x, m.diffuse.y, m.diffuse.z, m.specular.x, m.specular.y, m.specular.z, m.emissive.x,
                         m.emissive.y, m.emissive.z, m.ambientIntensity, m.shininess, m.transparency})
            h = h * 1000003u ^ std::hash<double>{}(d == 0 ? 0.0 : d);
        return h;
    };
    const auto same = [&shapes](std::size_t a, std::size_t b) {
        return shapes[a].material == shapes[b].material && shapes[a].appearanceName == shapes[b].appearanceName;
    };
    std::unordered_map<std::size_t, std::size_t, decltype(hash), decltype(same)> part_of_first(16, hash, same);
    std::unordered_set<std::string> taken;
    // For each identifier asked for twice: the next "_N" to try. Identifiers
    // are only ever added, so the first free N for a name never goes down,
    // and the search for it goes on from where it stopped the time before.
    std::unordered_map<std::string, int> next_suffix;
    for (size_t s = 0; s < shapes.size(); ++s) {
        const MeshShape& shape = shapes[s];
        if (shape.triangles.empty()) continue;
        const auto [found, fresh] = part_of_first.try_emplace(s, parts.ids.size());
        if (fresh) {
            std::string id = SafeLayoutName(shape.name);
            if (id.empty()) id = "Part" + std::to_string(parts.ids.size() + 1);
            if (taken.count(id)) {
                int& n = next_suffix.try_emplace(id, 2).first->second;
                while (taken.count(id + "_" + std::to_string(n))) ++n;
                id += "_" + std::to_string(n++);
            }
            taken.insert(id);
            parts.ids.push_back(std::move(id));
            parts.first.push_back(s);
        }
        parts.part_of[s] = found->second;
    }
    return parts;
}

LayoutSummary WriteExporterLayout(const std::vector<MeshShape>& shapes, std::string& out) {
    LayoutSummary summary;
    const LayoutParts parts = AssignLayoutParts(shapes);
    const std::vector<size_t>& part_of = parts.part_of;
    std::vector<bool> written(parts.ids.size(), false);

    // Room for the whole file at once: a big model's text runs to hundreds of
    // megabytes, and growing it step by step would copy it again and again.
    size_t estimate = 256;
    for (size_t s = 0; s < shapes.size(); ++s)
        if (part_of[s] != LayoutParts::kNoPart)
            estimate += 512 + shapes[s].points.size() * 2 * 72 + shapes[s].triangles.size() * 40;
    out.reserve(out.size() + estimate);
    out += "#VRML V2.0 utf8\n";
    out += "# Rewritten by mesharo-convert --normalize: one triangle per row, one normal per corner.\n";
    for (size_t s = 0; s < shapes.size(); ++s) {
        if (part_of[s] == LayoutParts::kNoPart) continue;
        const size_t p = part_of[s];
        writeShape(out, shapes[s], parts.ids[p], shapes[parts.first[p]].material, !written[p]);
        written[p] = true;
        ++summary.shapes;
        summary.triangles += shapes[s].triangles.size();
    }
    summary.parts = parts.ids.size();
    return summary;
}

}  // namespace mesharo
