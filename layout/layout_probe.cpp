#include "layout/layout_probe.h"

#include <cstddef>

#include "io/file_io.h"
#include "layout/layout_lines.h"
#include "layout/line_reader.h"
#include "model/codepage.h"
#include "model/errors.h"

namespace mesharo {
namespace {

bool startsVrml(std::string_view line) { return line.starts_with("#VRML") || line.starts_with("#X3D"); }

// The place in the exporter's material block of the field a line names
// (kMaterialFields), or -1 when it names none.
int namedField(std::string_view line) {
    for (std::size_t k = 0; k < kMaterialFields.size(); ++k)
        if (Holds(line, kMaterialFields[k])) return static_cast<int>(k);
    return -1;
}

// The field at its column, as the exporter writes it: three indentation
// characters, the name, a blank.
bool fieldAtItsColumn(std::string_view line, std::string_view field) {
    const std::size_t at = kFieldColumn - 1;
    return line.size() > at + field.size() && line.substr(at, field.size()) == field && line[at + field.size()] == ' ';
}

bool material(std::string_view line) { return namedField(line) >= 0 || Holds(line, kMaterialTrigger); }

// The first material block after the first shape header, from its first
// line, is the exporter's: that line is the diffuseColor line, and of the
// six lines the importer reads from it, each that names a field names it at
// its column and later in the exporter's order than the one before (so a
// missing line keeps the file the importer's, and its error with it); none
// holds a "#" (a comment, which the exporter never writes).
bool exportersMaterial(LineReader& reader, std::string_view line) {
    int last = -1;
    for (std::size_t k = 0; k < kMaterialFields.size(); ++k) {
        if (k > 0) line = reader.next();
        if (Holds(line, "#")) return false;
        const int field = namedField(line);
        if (k == 0 && field != 0) return false;
        if (field < 0) continue;
        if (field <= last || !fieldAtItsColumn(line, kMaterialFields[static_cast<std::size_t>(field)])) return false;
        last = field;
    }
    return true;
}

TextKind scan(LineReader& reader) {
    bool first = true;
    bool marked = false;
    bool vrml_header = false;
    bool in_layout = false;
    while (!reader.atLoopEnd()) {
        std::string_view line = reader.next();
        if (first) {
            marked = line.starts_with(kByteOrderMark);
            if (marked) line.remove_prefix(kByteOrderMark.size());
            vrml_header = startsVrml(line);
        }
        first = false;
        if (!in_layout) {
            if (IsShapeHeader(line) && !marked) {
                // A material on the header line itself is no block of the exporter's.
                if (namedField(line) >= 0) break;
                in_layout = true;
                continue;
            }
            if (IsShapeHeader(line) || NeedsPart(line)) break;
            continue;
        }
        // A part's name may hold "diffuse"; a field's name on its line may not.
        if (IsShapeHeader(line) ? namedField(line) >= 0 : material(line)) {
            if (exportersMaterial(reader, line)) return TextKind::ExporterLayout;
            in_layout = false;
            break;
        }
    }
    if (in_layout) return TextKind::ExporterLayout;  // a model without a material
    return vrml_header ? TextKind::Vrml97 : TextKind::NoVrmlText;
}

TextKind scanning(LineReader& reader) {
    try {
        return scan(reader);
    } catch (const LayoutError&) {  // a line too long for the importer: it says so itself
        return TextKind::ExporterLayout;
    }
}

}  // namespace

TextKind TextKindOf(std::string_view bytes) {
    LineReader reader(bytes);
    return scanning(reader);
}

TextKind TextFileKindOf(InputFile& file) {
    LineReader reader(file);
    return scanning(reader);
}

}  // namespace mesharo
