/*
 * Tells from the front of the input which reader should take it. Both entry points rule out gzip
 * by its first two bytes, then run the same scan over a LineReader, which stops at the first line
 * that settles the answer.
 */
#include "model/layout_probe.h"

#include "model/errors.h"
#include "io/file_io.h"
#include "model/line_reader.h"

namespace mesharo {
namespace {

bool holds(std::string_view line, std::string_view word) { return line.find(word) != std::string_view::npos; }

// The first character may be anything. The length test (1 + 14 bytes) also keeps substr(1) from
// throwing on an empty line.
bool isShapeHeader(std::string_view line) {
    constexpr std::string_view kShapeHeader = "appearance DEF";
    return line.size() >= 1 + kShapeHeader.size() && line.substr(1, kShapeHeader.size()) == kShapeHeader;
}

bool needsPart(std::string_view line) {
    if (holds(line, "diffuse")) return true;
    // back() needs a non-empty line. "point [" starts rows, "point [ 0 0 0 ]" does not.
    const bool starts_rows = !line.empty() && (line.back() == ',' || line.back() == '[');
    return starts_rows && (holds(line, "point") || holds(line, "vector") || holds(line, "coordIndex"));
}

bool startsVrml(std::string_view line) { return line.starts_with("#VRML") || line.starts_with("#X3D"); }

bool scan(LineReader& reader) {
    bool first = true;
    bool vrml_header = false;
    while (!reader.atLoopEnd()) {
        const std::string_view line = reader.next();
        if (first) vrml_header = startsVrml(line);
        first = false;
        // Tested before needsPart, so a header line that also holds "diffuse" still counts as a
        // header.
        if (isShapeHeader(line)) return true;
        if (needsPart(line)) return false;
    }
    // Empty input skips the loop and gives true.
    return !vrml_header;
}

bool isGzip(std::string_view bytes) { return bytes.size() >= 2 && bytes[0] == '\x1f' && bytes[1] == '\x8b'; }

}  // namespace

bool IsInExporterLayout(std::string_view bytes) {
    if (isGzip(bytes)) return false;
    LineReader reader(bytes);
    try {
        return scan(reader);
    } catch (const LayoutError&) {  // a line too long for the importer: it says so itself
        return true;
    }
}

bool IsFileInExporterLayout(const std::string& path) {
    InputFile file(path);
    char magic[2] = {0, 0};
    // A file of fewer than two bytes goes on to the scan.
    if (file.readAt(0, magic, 2) == 2 && isGzip({magic, 2})) return false;
    LineReader reader(file);
    try {
        return scan(reader);
    } catch (const LayoutError&) {
        return true;
    }
}

}  // namespace mesharo
