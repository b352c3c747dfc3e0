#pragma once
// Which reader a file is for: the exact importer (model/vrml_import.h) or
// the normaliser, which reads any VRML97 file.
//
// A file is in the exporter layout unless one of these holds:
//   1. it is gzip-compressed: its first two bytes are 1F 8B;
//   2. a line that needs a part comes before the first shape header line.
//      The lines are those the importer reads (model/line_reader.h: a line
//      feed ends a line, carriage returns are dropped, a Ctrl-Z at the start
//      of a line ends the file). A shape header line has "appearance DEF" in
//      columns 2-15. A line needs a part when it holds "diffuse" (it would
//      start a material block), or holds "point", "vector" or "coordIndex"
//      and ends with "," or "[" (it would start a list with rows); a line
//      that is a shape header is a shape header first. This is exactly the
//      file on which the importer stops with NotInLayoutError before any part;
//   3. it has no such line and no shape header at all, and its first line
//      starts with "#VRML" or "#X3D": a VRML file whose shapes the importer
//      cannot see (primitives, lists in another layout), which it would
//      read as a model of no parts.
// So every file the importer reads past its beginning (every file with a
// shape header before anything that needs a part) keeps its exact result,
// errors included, and a file the importer could only refuse or see as empty
// goes to the normaliser.

#include <string>
#include <string_view>

namespace mesharo {

// The rule above on bytes in memory.
bool IsInExporterLayout(std::string_view bytes);

// The rule above on a file, read only as far as the answer needs. Throws
// IoError as ImportVrml does when the file cannot be opened or read. A line
// the importer would refuse as too long counts as in the layout, so that the
// importer gives its error.
bool IsFileInExporterLayout(const std::string& path);

}  // namespace mesharo
