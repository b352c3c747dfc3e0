#pragma once
// Which reader a text file is for: the exact importer (model/vrml_import.h)
// or the VRML97 reader, or neither (model/file_kind.h gives the whole rule,
// of which this is the last step).
//
// The lines are those the importer reads (model/line_reader.h: a line feed
// ends a line, carriage returns are dropped, a Ctrl-Z at the start of a line
// ends the file). A shape header line has "appearance DEF" in columns 2-15.
// A line needs a part when it holds "diffuse" (it would start a material
// block), or holds "point", "vector" or "coordIndex" and ends with "," or "["
// (it would start a list with rows); a line that is a shape header is a
// shape header first.
//
// A text file is in the exporter layout unless one of these holds:
//   1. it starts with a UTF-8 byte-order mark, which the exporter never
//      writes;
//   2. a line that needs a part comes before the first shape header line
//      (exactly the file on which the importer stops with NotInLayoutError
//      before any part), or it has neither kind of line.
// A file that is not in the layout goes to the VRML97 reader when its first
// line (after the byte-order mark, which that reader drops) starts with
// "#VRML" or "#X3D", and is no model otherwise: neither reader could read it.
// So every file the importer reads past its beginning (every file with a
// shape header before anything that needs a part) keeps its exact result,
// errors included, and a file the importer could only refuse or see as empty
// goes to the VRML97 reader, or is refused.

#include <string>
#include <string_view>

#include "model/file_kind.h"

namespace mesharo {

// The rule above on text in memory: ExporterLayout, Vrml97 or NoVrmlText.
FileKind TextKindOf(std::string_view bytes);

// The rule above on a file, read only as far as the answer needs. Throws
// IoError as ImportVrml does when the file cannot be opened or read. A line
// the importer would refuse as too long counts as in the layout, so that the
// importer gives its error.
FileKind TextFileKindOf(const std::string& path);

// Whether the exact importer reads the bytes or the file: the whole rule
// (model/file_kind.h) gives ExporterLayout.
bool IsInExporterLayout(std::string_view bytes);
bool IsFileInExporterLayout(const std::string& path);

}  // namespace mesharo
