/*
 * Sorts a text by its first telling line: a shape header, or a line that needs a part. Text in
 * memory and files go through the same scan, which reads no further than that line. The two
 * yes-or-no questions at the end go through the whole file-kind rule instead.
 */
#include "model/layout_probe.h"

#include "model/errors.h"
#include "io/file_io.h"
#include "model/line_reader.h"

namespace mesharo {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool holds(std::string_view line, std::string_view word) { return line.find(word) != std::string_view::npos; }

// Column 1 may hold anything, so the shortest match is 15 characters; the length test also keeps
// substr(1) from throwing on an empty line.
bool isShapeHeader(std::string_view line) {
    constexpr std::string_view kShapeHeader = "appearance DEF";
    return line.size() >= 1 + kShapeHeader.size() && line.substr(1, kShapeHeader.size()) == kShapeHeader;
}

bool needsPart(std::string_view line) {
    if (holds(line, "diffuse")) return true;
    return ContinuesList(line) && (holds(line, "point") || holds(line, "vector") || holds(line, "coordIndex"));
}

bool startsVrml(std::string_view line) { return line.starts_with("#VRML") || line.starts_with("#X3D"); }

FileKind scan(LineReader& reader) {
    bool first = true;
    bool marked = false;
    bool vrml_header = false;
    while (!reader.atLoopEnd()) {
        std::string_view line = reader.next();
        if (first) {
            marked = line.starts_with(kByteOrderMark);
            if (marked) line.remove_prefix(kByteOrderMark.size());
            // Kept as a flag because a later read may overwrite the bytes this view points to.
            vrml_header = startsVrml(line);
        }
        first = false;
        if (isShapeHeader(line) && !marked) return FileKind::ExporterLayout;
        if (isShapeHeader(line) || needsPart(line)) break;
    }
    // Also reached when the text ends undecided; an empty one gives NoVrmlText.
    return vrml_header ? FileKind::Vrml97 : FileKind::NoVrmlText;
}

FileKind scanning(LineReader& reader) {
    try {
        return scan(reader);
    } catch (const LayoutError&) {  // a line too long for the importer: it says so itself
        return FileKind::ExporterLayout;
    }
}

}  // namespace

FileKind TextKindOf(std::string_view bytes) {
    LineReader reader(bytes);
    return scanning(reader);
}

FileKind TextFileKindOf(const std::string& path) {
    InputFile file(path);
    // The reader keeps a pointer to the file, so the file must be declared first.
    LineReader reader(file);
    return scanning(reader);
}

bool IsInExporterLayout(std::string_view bytes) { return WhatBytesAre(bytes) == FileKind::ExporterLayout; }

bool IsFileInExporterLayout(const std::string& path) { return WhatFileIs(path) == FileKind::ExporterLayout; }

}  // namespace mesharo
