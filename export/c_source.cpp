/*
 * Turns a model into C source that draws it with OpenGL 1.1 vertex arrays: a header, a .c file
 * and, on request, a binary blob holding the arrays. MakeCSource does the work in memory. It first
 * gives each part a unique C identifier, then per part writes the material constants, the arrays
 * and two functions, and ends with a table of all parts. The arrays go either into the source as
 * text or into the blob, which inline assembly at the end of the source takes in under the same
 * names. PutCSourceFiles derives the paths and hands the finished contents to a sink.
 */
#include "export/c_source.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <set>

#include "export/indexed_mesh.h"
#include "export/ogl_writer.h"
#include "io/file_io.h"
#include "model/codepage.h"
#include "model/errors.h"
#include "model/nearest_float.h"

namespace mesharo {

namespace {

// Counted in bytes of the Latin result. The numbers PartIdentifiers appends to repeated names come
// on top of it.
constexpr std::size_t kMaxIdentifierBase = 40;

// Latin letters for the Cyrillic letters of Windows-1251 (lower case; upper
// case bytes map to the same), after the common Russian passport style, with
// the Ukrainian and Belarusian letters the code page holds.
const char* transliterate(unsigned char byte) {
    // Indexed by distance from 0xC0, in the order of the code page. The two empty entries are the
    // hard and soft signs: letters that leave nothing, unlike the nullptr below, which means no
    // letter at all.
    static const char* const kLetters[32] = {"a",  "b",  "v",  "g",    "d", "e", "zh", "z", "i",  "y", "k",
                                             "l",  "m",  "n",  "o",    "p", "r", "s",  "t", "u",  "f", "kh",
                                             "ts", "ch", "sh", "shch", "",  "y", "",   "e", "yu", "ya"};
    // Capitals fill 0xC0-0xDF and small letters 0xE0-0xFF, so the remainder folds the case: 0xC6
    // gives 6 and 0xE6 gives 38 % 32 = 6, both "zh".
    if (byte >= 0xC0) return kLetters[(byte - 0xC0) % 32];
    switch (byte) {
        case 0xA8:
        case 0xB8:
            return "e";  // Ё ё
        case 0xAA:
        case 0xBA:
            return "ye";  // Є є
        case 0xB2:
        case 0xB3:
            return "i";  // І і
        case 0xAF:
        case 0xBF:
            return "yi";  // Ї ї
        case 0xA1:
        case 0xA2:
            return "u";  // Ў ў
        case 0xA5:
        case 0xB4:
            return "g";  // Ґ ґ
        default:
            // The caller takes this as a separator, not as a letter to drop.
            return nullptr;
    }
}

// Builds a lower-case ASCII identifier from a name in Windows-1251 bytes. Runs of other
// characters, underscores among them, become one '_' between letters, and none at the start: "Box
// (2)" gives "box_2". The result may begin with a digit, so it has to stand after a prefix such as
// "draw_", as it does wherever MakeCSource uses it.
std::string identifierBase(const std::string& name) {
    std::string id;
    bool gap = false;
    auto put = [&](std::string_view letters) {
        // Returning before gap is cleared keeps a pending separator for the next letter that does
        // write something.
        if (letters.empty()) return;  // hard and soft signs leave nothing
        if (gap && !id.empty()) id += '_';
        gap = false;
        id += letters;
    };
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) {
            put(std::string_view(&c, 1));
        } else if (byte >= 'A' && byte <= 'Z') {
            const char lower = static_cast<char>(byte - 'A' + 'a');
            put(std::string_view(&lower, 1));
        } else if (const char* latin = transliterate(byte)) {
            put(latin);
        } else {
            // Only noted here. The '_' is written when another letter follows, so a name that ends
            // in blanks gets none.
            gap = true;
        }
    }
    // The cut can fall just after a '_', which the loop below then removes.
    if (id.size() > kMaxIdentifierBase) id.resize(kMaxIdentifierBase);
    while (!id.empty() && id.back() == '_') id.pop_back();
    // A name with no usable letter still needs an identifier. PartIdentifiers numbers the repeats:
    // part, part_2 and so on.
    return id.empty() ? "part" : id;
}

// Changes ASCII letters only and ignores the locale, so macro names come out the same everywhere.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// Expects the prefix in upper case already. With "MY_" and "box.h" the guard is MY_BOX_H_INCLUDED.
std::string headerGuard(std::string_view header_name, const std::string& macro_prefix) {
    std::string guard = macro_prefix;
    for (char c : header_name) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z')) {
            guard += static_cast<char>(byte - 'a' + 'A');
        } else if ((byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) {
            guard += c;
        } else {
            guard += '_';
        }
    }
    return guard + "_INCLUDED";
}

// Writes the first colour of the list, or a default TRGBA when the list is empty. The fourth
// number is the alpha argument; whatever alpha the colour itself may carry is not used.
void putColor(std::string& out, const std::string& name, const std::vector<TRGBA>& list, float alpha) {
    const TRGBA c = list.empty() ? TRGBA{} : list[0];
    out += "static const GLfloat " + name + "[4] = {" + FloatLiteral(NearestFloat(c.r)) + ", " +
           FloatLiteral(NearestFloat(c.g)) + ", " + FloatLiteral(NearestFloat(c.b)) + ", " + FloatLiteral(alpha) +
           "};\n";
}

// A part's arrays: the floats (normal, then corner, per vertex) and, in the
// indexed form, the indices; `row` floats go on one line.
struct PartArrays {
    std::vector<float> floats;
    std::vector<std::uint32_t> indices;  // empty in the form drawn with glDrawArrays
    std::size_t vertices = 0;
    // Must be a multiple of 6, the floats of one vertex, for putFloats to break lines between
    // vertices. 18 puts one triangle on a line.
    std::size_t row = 18;
};

// Makes the floats of a part in one of two forms. Without indices each triangle gives three
// vertices of its own, so 12 triangles make 36 vertices and 216 floats. The indexed form takes
// shared vertices from MakeIndexedMesh and adds indices. In the plain form count must not exceed
// the length of Normals or of the three corner lists, which are read without a check; MakeCSource
// passes CompleteTriangles.
PartArrays partArrays(const TDetail& part, std::size_t count, const CSourceOptions& options) {
    PartArrays arrays;
    if (options.indexed) {
        IndexedMeshOptions mesh_options;
        mesh_options.scale = options.scale;  // the very floats of the other form, welded
        IndexedMesh mesh = MakeIndexedMesh(part, mesh_options);
        arrays.vertices = mesh.VertexCount();
        arrays.floats.reserve(6 * arrays.vertices);
        for (std::size_t v = 0; v < arrays.vertices; ++v) {
            arrays.floats.insert(arrays.floats.end(), mesh.normals.begin() + static_cast<std::ptrdiff_t>(3 * v),
                                 mesh.normals.begin() + static_cast<std::ptrdiff_t>(3 * v + 3));
            arrays.floats.insert(arrays.floats.end(), mesh.positions.begin() + static_cast<std::ptrdiff_t>(3 * v),
                                 mesh.positions.begin() + static_cast<std::ptrdiff_t>(3 * v + 3));
        }
        arrays.indices = std::move(mesh.indices);
        // Vertices no longer come in triangles here, so each gets its own line.
        arrays.row = 6;
        return arrays;
    }
    const double scale = options.scale;
    arrays.vertices = 3 * count;
    arrays.floats.reserve(18 * count);
    for (std::size_t t = 0; t < count; ++t) {
        const TVec3& n = part.Normals[t];
        // The triangle's one normal is repeated for its three corners, which shades it flat.
        for (const TVec3* corner : {&part.VertexA[t], &part.VertexB[t], &part.VertexC[t]}) {
            // The normal must come first: the generated glNormalPointer starts at float 0 and
            // glVertexPointer at float 3. Only corners are scaled, and in double, before the one
            // rounding to float.
            for (double v : {n.x, n.y, n.z, corner->x * scale, corner->y * scale, corner->z * scale})
                arrays.floats.push_back(NearestFloat(v));
        }
    }
    return arrays;
}

// Whether the indices fit GL_UNSIGNED_SHORT.
bool shortIndices(const PartArrays& arrays) { return arrays.vertices <= 65536; }

// Writes the floats as a C array. A comma alone separates numbers within a vertex, a comma and a
// blank separate vertices on one line, and the last number has no comma after it.
void putFloats(std::string& out, const std::string& name, const PartArrays& arrays) {
    out += "static const float " + name + "[" + std::to_string(arrays.floats.size()) + "] = {\n";
    const std::size_t size = arrays.floats.size();
    for (std::size_t i = 0; i < size; ++i) {
        if (i % arrays.row == 0) {
            out += "    ";
        } else {
            out += i % 6 == 0 ? ", " : ",";
        }
        out += FloatLiteral(arrays.floats[i]);
        if (i % arrays.row == arrays.row - 1) out += i + 1 < size ? ",\n" : "\n";
    }
    out += "};\n";
}

void putIndices(std::string& out, const std::string& name, const PartArrays& arrays) {
    // 65536 vertices have indices 0 to 65535, which still fit an unsigned short. The same test
    // picks the type in the draw call and in the blob, and the three must agree.
    out += std::string("static const ") + (shortIndices(arrays) ? "unsigned short " : "unsigned int ") + name + "[" +
           std::to_string(arrays.indices.size()) + "] = {\n";
    // Takes three indices at a time, one triangle a line, so their number must be a multiple of 3.
    for (std::size_t i = 0; i < arrays.indices.size(); i += 3) {
        out += "    " + std::to_string(arrays.indices[i]) + "," + std::to_string(arrays.indices[i + 1]) + "," +
               std::to_string(arrays.indices[i + 2]) + (i + 3 < arrays.indices.size() ? ",\n" : "\n");
    }
    out += "};\n";
}

// The blob the assembler takes in: each array at an offset that is a
// multiple of 4, as floats and indices want.
struct Blob {
    std::string bytes;
    std::vector<std::pair<std::string, std::size_t>> symbols;  // name, offset

    void add(const std::string& name, const void* data, std::size_t size) {
        // The offset is taken before the bytes go in. It is a multiple of 4 because the blob
        // starts empty and each add ends with padding.
        symbols.emplace_back(name, bytes.size());
        bytes.append(static_cast<const char*>(data), size);
        // Three 16-bit indices take 6 bytes, so 2 zeros follow. After 8 bytes the outer remainder
        // turns 4 into 0 and nothing is added.
        bytes.append((4 - bytes.size() % 4) % 4, '\0');
    }
};

// The assembly that takes the blob in and names each array in it. The file
// name goes into a C string and from there into the assembler's: neither
// quote nor backslash may be in it.
std::string blobAssembly(const Blob& blob, const std::string& p, const std::string& P, const std::string& file) {
    const std::string macro = P + "BLOB_FILE";
    std::string out =
        "\n/* The arrays are the bytes of the file below, which the assembler takes in whole, so that a\n"
        "   model of any size compiles at once. Define " +
        macro + " to name it elsewhere. */\n";
    // The #ifndef lets a build set another path on the compiler's command line.
    out += "#ifndef " + macro + "\n#define " + macro + " " + StringLiteral(file) + "\n#endif\n";
    // pushsection and the popsection at the end put the compiler back in the section it was
    // writing to. Without the pair, code after the block would land in .rodata.
    out += "__asm__(\n    \".pushsection .rodata\\n\"\n    \".balign 16\\n\"\n";
    // The macro stands outside the quotes so that the preprocessor replaces it by a string
    // literal, which C then joins with its neighbours into one .incbin line.
    out += "    \"" + p + "blob:\\n\"\n    \".incbin \\\"\" " + macro + " \"\\\"\\n\"\n";
    for (const auto& [name, offset] : blob.symbols) {
        // Global makes the symbol reachable from the extern declarations in the C code; hidden
        // keeps it from being exported by a shared library. Each name is set to the blob's start
        // plus its offset.
        out += "    \".globl " + name + "\\n.hidden " + name + "\\n.type " + name + ", @object\\n.set " + name + ", " +
               p + "blob + " + std::to_string(offset) + "\\n\"\n";
    }
    out += "    \".popsection\\n\");\n";
    return out;
}

}  // namespace

// Writes the shortest decimal that reads back as the same float: 0.5 gives 0.5f, 1 gives 1.f and
// 1e10 gives 1e+10f. NaN and the infinities become macros, for which MakeCSource adds <math.h>.
std::string FloatLiteral(float value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INFINITY" : "INFINITY";
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // "1" is an integer to C: a point makes it a floating constant.
    if (text.find_first_of(".e") == std::string::npos) text += '.';
    return text + 'f';
}

std::string StringLiteral(std::string_view utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // The question mark is escaped so that two in a row cannot start a trigraph.
        if (byte == '"' || byte == '\\' || byte == '?') {
            out += '\\';
            out += c;
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            // Always three octal digits, the most C reads, so a digit that follows in the text
            // cannot join the escape. Byte 0xD0 becomes \320.
            out += '\\';
            out += static_cast<char>('0' + (byte >> 6));
            out += static_cast<char>('0' + ((byte >> 3) & 7));
            out += static_cast<char>('0' + (byte & 7));
        }
    }
    return out + '"';
}

// The result runs parallel to model.Details. Earlier parts keep the shorter names: "Box", "Box 2",
// "Box" give box, box_2 and box_3, since the loop counts on until a name is free.
std::vector<std::string> PartIdentifiers(const TModel& model) {
    std::vector<std::string> ids;
    std::set<std::string> taken;
    for (const TDetail& part : model.Details) {
        // Letters Windows-1251 lacks make gaps, as blanks do.
        const std::string base = identifierBase(EncodeWindows1251(part.Name));
        std::string id = base;
        for (int n = 2; !taken.insert(id).second; ++n) id = base + "_" + std::to_string(n);
        ids.push_back(id);
    }
    return ids;
}

// Accepts what can begin a C identifier, in ASCII only; an empty prefix is refused. MakeCSource
// does not call it, so its caller has to.
bool IsCPrefix(std::string_view prefix) {
    if (prefix.empty() || (prefix[0] >= '0' && prefix[0] <= '9')) return false;
    for (char c : prefix) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

// Expects a prefix that IsCPrefix accepts, since it is pasted into each generated name. An empty
// options.blob_file means arrays as text; otherwise it is the name the source gives to the
// assembler, and the blob's bytes come back in files.blob.
CSourceFiles MakeCSource(const TModel& model, std::string_view header_name, const CSourceOptions& options) {
    const std::vector<std::string> ids = PartIdentifiers(model);
    const std::string& p = options.prefix;        // names
    const std::string P = upper(options.prefix);  // macros
    const std::string guard = headerGuard(header_name, P);
    if (options.blob_file.find_first_of("\"\\") != std::string::npos) {
        throw MesharoError("the C source's blob cannot be named \"" + options.blob_file +
                           "\": a quote or a backslash cannot reach the assembler");
    }
    CSourceFiles files;
    std::string& h = files.header;
    h += "/* Made by mesharo-convert --c-source: the model's parts for OpenGL 1.1 vertex arrays. */\n";
    h += "#ifndef " + guard + "\n#define " + guard + "\n\n";
    h += "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n";
    h += "#ifndef " + P + "PART_DEFINED\n#define " + P + "PART_DEFINED\n";
    h += "typedef struct " + p +
         "part {\n"
         "    const char *name;              /* UTF-8 */\n"
         "    unsigned long triangle_count;\n"
         "    void (*draw)(void);            /* sets the material, then draws the triangles */\n"
         "    void (*draw_triangles)(void);  /* the triangles only, in the current colour and material */\n"
         "    unsigned long color;           /* Mesharo's display colour: red bits 0-7, green 8-15, blue 16-23 */\n"
         "} " +
         p + "part;\n#endif\n\n";
    h += "#define " + P + "PART_COUNT " + std::to_string(model.Details.size()) + "\n";
    h += "/* " + P + "PART_COUNT entries, then one of zeros. */\nextern const " + p + "part " + p + "parts[];\n\n";
    for (const std::string& id : ids) {
        h += "void " + p + "draw_" + id + "(void);\nvoid " + p + "triangles_" + id + "(void);\n";
    }
    h += "\n#ifdef __cplusplus\n}\n#endif\n\n#endif\n";

    std::string& c = files.source;
    c += "/* Made by mesharo-convert --c-source. Normal and corner per vertex (GL_N3F_V3F layout). */\n";
    c += "#include \"" + std::string(header_name) + "\"\n\n#include <GL/gl.h>\n";
    std::string body;  // after the includes, which depend on it
    Blob blob_data;
    // Null selects the text form; the tests of this pointer below are the only switch between the
    // two.
    Blob* blob = options.blob_file.empty() ? nullptr : &blob_data;
    for (std::size_t k = 0; k < model.Details.size(); ++k) {
        const TDetail& part = model.Details[k];
        const std::string& id = ids[k];
        // A part with no complete triangle gets no arrays and an empty triangles function, but
        // keeps its material, its draw function and its table entry, so ids, table and part
        // numbers stay in step.
        const std::size_t count = CompleteTriangles(part);
        const float transparency = part.Transparency.empty() ? 0.0f : part.Transparency[0];
        const float shininess = part.Shininess.empty() ? 0.0f : part.Shininess[0];
        body += "/* Part " + std::to_string(k) + ": " + std::to_string(count) + " triangles. */\n";
        // OpenGL takes opacity as the diffuse alpha, so a transparency of 0.25 is written as
        // 0.75f.
        putColor(body, p + "diffuse_" + id, part.Diffuse, 1.0f - transparency);
        putColor(body, p + "specular_" + id, part.Specular, 1.0f);
        putColor(body, p + "emission_" + id, part.Emission, 1.0f);
        putColor(body, p + "ambient_" + id, part.Ambient, 1.0f);
        body += "static const GLfloat " + p + "shininess_" + id + "[1] = {" + FloatLiteral(shininess) + "};\n";
        const std::string vertices = p + "vertices_" + id;
        const std::string indices = p + "indices_" + id;
        PartArrays arrays;
        if (count > 0) arrays = partArrays(part, count, options);
        const bool indexed = options.indexed && count > 0;
        if (count > 0 && blob) {
            // Declared extern because the definition is the label the assembly sets at the end of
            // the file. The name given to the blob must be this very one.
            body += "extern const float " + vertices + "[];\n";
            blob->add(vertices, arrays.floats.data(), arrays.floats.size() * sizeof(float));
            if (indexed) {
                if (shortIndices(arrays)) {
                    // The blob holds raw memory, so the indices must be narrowed to the 16 bits
                    // the declaration promises.
                    const std::vector<std::uint16_t> narrow(arrays.indices.begin(), arrays.indices.end());
                    body += "extern const unsigned short " + indices + "[];\n";
                    blob->add(indices, narrow.data(), narrow.size() * sizeof(std::uint16_t));
                } else {
                    body += "extern const unsigned int " + indices + "[];\n";
                    blob->add(indices, arrays.indices.data(), arrays.indices.size() * sizeof(std::uint32_t));
                }
            }
        } else if (count > 0) {
            putFloats(body, vertices, arrays);
            if (indexed) putIndices(body, indices, arrays);
        }
        body += "\nvoid " + p + "triangles_" + id + "(void)\n{\n";
        if (count > 0) {
            body += "    glNormalPointer(GL_FLOAT, (GLsizei)(6 * sizeof(float)), " + vertices + ");\n";
            body += "    glVertexPointer(3, GL_FLOAT, (GLsizei)(6 * sizeof(float)), " + vertices + " + 3);\n";
            body += "    glEnableClientState(GL_NORMAL_ARRAY);\n    glEnableClientState(GL_VERTEX_ARRAY);\n";
            if (indexed) {
                body += "    glDrawElements(GL_TRIANGLES, " + std::to_string(arrays.indices.size()) + ", " +
                        (shortIndices(arrays) ? "GL_UNSIGNED_SHORT" : "GL_UNSIGNED_INT") + ", " + indices + ");\n";
            } else {
                // glDrawArrays counts vertices, not triangles, hence three times count.
                body += "    glDrawArrays(GL_TRIANGLES, 0, " + std::to_string(3 * count) + ");\n";
            }
            body += "    glDisableClientState(GL_VERTEX_ARRAY);\n    glDisableClientState(GL_NORMAL_ARRAY);\n";
        }
        body += "}\n\nvoid " + p + "draw_" + id + "(void)\n{\n";
        // Each word names both the constant written above and, in upper case, the OpenGL
        // parameter: "diffuse" gives GL_DIFFUSE and diffuse_. Renaming one side alone breaks the
        // generated code.
        for (const char* what : {"diffuse", "specular", "emission", "ambient", "shininess"}) {
            body += "    glMaterialfv(GL_FRONT, GL_" + upper(what) + ", " + p + what + "_" + id + ");\n";
        }
        body += "    " + p + "triangles_" + id + "();\n}\n\n";
    }
    body += "const " + p + "part " + p + "parts[] = {\n";
    for (std::size_t k = 0; k < model.Details.size(); ++k) {
        const TDetail& part = model.Details[k];
        // The colour is cut to its low 24 bits, as the header describes them: 255 is pure red,
        // 65280 pure green.
        body += "    {" + StringLiteral(part.Name) + ", " + std::to_string(CompleteTriangles(part)) + "UL, " + p +
                "draw_" + ids[k] + ", " + p + "triangles_" + ids[k] + ", " +
                std::to_string(static_cast<uint32_t>(part.Color) & 0xFFFFFFu) + "UL},\n";
    }
    // Lets a loop stop at a null name without the count, and keeps the array from being empty for
    // a model with no parts.
    body += "    {0, 0, 0, 0, 0}\n};\n";
    // A value no number can say is written as a macro of <math.h>; a name
    // that happens to hold the same letters costs only the include.
    if (body.find("INFINITY") != std::string::npos || body.find("NAN") != std::string::npos) {
        c += "#include <math.h>\n";
    }
    c += "\n" + body;
    if (blob) {
        c += blobAssembly(*blob, p, P, options.blob_file);
        files.blob = std::move(blob->bytes);
    }
    return files;
}

// "out/box.c" gives "out/box.h"; a path without the ending .c just gains .h, so "box.cc" gives
// "box.cc.h".
std::string CHeaderPath(const std::string& c_path) {
    if (c_path.size() >= 2 && c_path.compare(c_path.size() - 2, 2, ".c") == 0) {
        return c_path.substr(0, c_path.size() - 2) + ".h";
    }
    return c_path + ".h";
}

// Adds to the whole name: "box.c" gives "box.c.bin". PutCSourceFiles stores the blob here whatever
// options.blob_file says, so the caller has to make that name lead to this file.
std::string CBlobPath(const std::string& c_path) { return c_path + ".bin"; }

void PutCSourceFiles(const TModel& model, const std::string& c_path, const CSourceOptions& options,
                     const FileSink& sink) {
    const std::string h_path = CHeaderPath(c_path);
    const std::size_t slash = h_path.find_last_of('/');
    // The source includes the header by its bare name, as both go into the same directory. All
    // contents are made before the first call of the sink, so an exception from MakeCSource leaves
    // nothing written.
    const CSourceFiles files =
        MakeCSource(model, slash == std::string::npos ? h_path : h_path.substr(slash + 1), options);
    // The .c file goes last: if the sink throws on the blob or the header, no new source is
    // written that needs them.
    if (!options.blob_file.empty()) sink(CBlobPath(c_path), files.blob);
    sink(h_path, files.header);
    sink(c_path, files.source);
}

void WriteCSourceFiles(const TModel& model, const std::string& c_path, const CSourceOptions& options) {
    PutCSourceFiles(model, c_path, options, SaveBytes);
}

}  // namespace mesharo
