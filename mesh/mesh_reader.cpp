/*
 * Tells a mesh file's format from its first bytes or its suffix, then passes the file to a reader
 * function looked up in a module loaded at run time. One rule, the suffix wanted for a format,
 * decides both whether the file goes over as bytes and which hint goes with them, so the two
 * cannot disagree. An empty view means "read by name" on the far side of the call.
 */
#include "mesh/mesh_reader.h"

#include <cctype>
#include <optional>

#include "io/file_io.h"
#include "io/reader_module.h"
#include "model/errors.h"

namespace mesharo {
namespace {

struct Suffix {
    const char* suffix;
    const char* format;
};
constexpr Suffix kSuffixes[] = {
    {".obj", "OBJ"},  {".stl", "STL"}, {".ply", "PLY"},     {".gltf", "glTF"},
    {".glb", "glTF"}, {".3ds", "3DS"}, {".dae", "COLLADA"}, {".off", "OFF"},
};

// The word must end at white space or at the end of the head: "ply" followed by a newline matches,
// "plywood" does not.
bool startsWithWord(std::string_view head, std::string_view word) {
    return head.substr(0, word.size()) == word &&
           (head.size() == word.size() || std::isspace(static_cast<unsigned char>(head[word.size()])) != 0);
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The suffix of a name, without the dot and in lower case.
std::string suffixOf(const std::string& path) {
    // Searching for the slash as well keeps a dot in a folder name from counting: "v1.2/part"
    // stops at the slash and has no suffix, while "Part.OBJ" gives "obj".
    const std::size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') return {};
    return lower(std::string_view(path).substr(dot + 1));
}

// The suffix assimp knows the format by: the file's own when it is one of
// the format's.
std::string suffixFor(const std::string& format, const std::string& suffix) {
    if (format == "glTF") return suffix == "gltf" ? "gltf" : "glb";
    if (format == "COLLADA") return "dae";
    return lower(format);  // obj, stl, ply, 3ds, off
}

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    // A name that is nothing but the suffix does not match. Only the text is lowered below, so the
    // table's suffixes must be lower case.
    if (text.size() <= suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) != suffix[i]) return false;
    return true;
}

}  // namespace

std::string MeshFormatOf(std::string_view path, std::string_view head) {
    // Tested without a word end, since a GLB has a binary version number right after these four
    // bytes.
    if (head.substr(0, 4) == "glTF") return "glTF";
    if (startsWithWord(head, "ply")) return "PLY";
    if (startsWithWord(head, "OFF") || startsWithWord(head, "COFF") || startsWithWord(head, "NOFF")) return "OFF";
    for (const Suffix& s : kSuffixes)
        if (endsWithNoCase(path, s.suffix)) return s.format;
    return {};
}

const std::vector<std::string>& MeshSuffixes() {
    static const std::vector<std::string> suffixes = [] {
        std::vector<std::string> list;
        for (const Suffix& s : kSuffixes) list.emplace_back(s.suffix);
        return list;
    }();
    return suffixes;
}

bool MeshReadsBytes(const std::string& path, const std::string& format) {
    const std::string suffix = suffixOf(path);
    // A PLY file named "scan.dat" wants "ply" but has "dat", so it is read from bytes; "a.gltf"
    // already has the suffix wanted.
    return suffixFor(format, suffix) != suffix;
}

std::vector<MeshShape> ReadMeshShapes(const std::string& path, std::string_view bytes, const std::string& format,
                                      const MeshReadOptions& options) {
    using Read = void (*)(const std::string&, std::string_view, const std::string&, const std::string&,
                          const MeshReadOptions&, std::vector<MeshShape>&);
    std::string why;
    // The C name carries no parameter types, so neither compiler nor linker notices a mismatch:
    // this type must change together with the module's function.
    const auto read = reinterpret_cast<Read>(ReaderModuleSymbol("mesharo-mesh.so", "mesharo_read_mesh_shapes", why));
    if (read == nullptr) throw FormatReadError("the " + format + " file cannot be read: " + why);
    // Declared outside the block because `bytes` points into it until the read call returns.
    std::optional<FileBytes> held;
    if (bytes.empty() && MeshReadsBytes(path, format)) {
        held.emplace(path);
        bytes = held->view();
        if (bytes.empty()) throw FormatReadError("the " + format + " file cannot be read: the file cannot be read");
    }
    std::vector<MeshShape> shapes;
    read(path, bytes, format, suffixFor(format, suffixOf(path)), options, shapes);
    return shapes;
}

}  // namespace mesharo
