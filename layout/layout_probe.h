#pragma once
// Which reader a text file is for: the exact importer (layout/vrml_import.h)
// or the VRML97 reader, or neither (read/file_kind.h gives the whole rule,
// of which this is the last step).
//
// The lines are those the importer reads (layout/line_reader.h: a line feed
// ends a line, carriage returns are dropped, a Ctrl-Z at the start of a line
// ends the file). A shape header line has "appearance DEF" in columns 2-15.
// A line needs a part when it holds "diffuse" (it would start a material
// block), or holds "point", "vector" or "coordIndex" and ends with "," or "["
// (it would start a list with rows); a line that is a shape header is a
// shape header first. layout/layout_lines.h defines these lines once, for
// this rule and for the importer (BlockNeedingPart: the lines the importer
// refuses before the first part).
//
// A text file is in the exporter layout when
//   1. it does not start with a UTF-8 byte-order mark, which the exporter
//      never writes;
//   2. its first shape header line comes before any line that needs a part
//      (a file with a part-needing line first is exactly the file on which
//      the importer stops with NotInLayoutError before any part); and
//   3. its first material block after that header is the exporter's. The
//      block starts at the first line that names a Material field
//      (kMaterialFields: diffuseColor, specularColor, emissiveColor,
//      ambientIntensity, shininess, transparency) or holds "diffuse" (a shape
//      header's name may hold "diffuse", not a field's name). That line must
//      be the diffuseColor line, and of the six lines the importer reads from
//      it, every one that names a field names it from column 4, followed by a
//      blank, and later in that order than the line before (a line may be
//      missing); none holds a "#". A file with no material at all passes.
// So every file the exporter writes keeps the importer and its exact result,
// errors included (bad numbers, short or cut lists, lines too long, material
// lines missing), and another program's file goes to the VRML97 reader: other
// indentation of the block, its fields in another order or on one line,
// comments after values, a byte-order mark.
//
// A file that is not in the layout goes to the VRML97 reader when its first
// line (after the byte-order mark, which that reader drops) starts with
// "#VRML" or "#X3D", and is no model otherwise: neither reader could read it.

#include <string>
#include <string_view>

namespace mesharo {

class InputFile;

// What the rule above makes of a text.
enum class TextKind {
    ExporterLayout,  // the exact importer reads it
    Vrml97,          // the VRML97 reader reads it
    NoVrmlText,      // neither: no #VRML header, and no part
};

// The rule above on text in memory.
TextKind TextKindOf(std::string_view bytes);

// The rule above on an open file, read from its start only as far as the
// answer needs. Throws IoError as ImportVrml does when the file cannot be
// read. A line the importer would refuse as too long counts as in the
// layout, so that the importer gives its error.
TextKind TextFileKindOf(InputFile& file);

}  // namespace mesharo
