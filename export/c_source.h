#pragma once
// The model as C99 source that a program compiles in: OUT.c with the data and
// one draw function per part, and OUT.h beside it that declares them. Both
// compile warning-free as C99 and as C++ and need only <GL/gl.h>.
//
// Per part, with <id> made from its name:
//   mesharo_vertices_<id>[]   18 floats per triangle: for each corner the
//                             triangle's normal, then the corner (GL_N3F_V3F)
//   mesharo_diffuse_<id>[4], _specular_, _emission_, _ambient_, and
//   mesharo_shininess_<id>[1] the material as GLfloat arrays; the diffuse
//                             alpha is 1 - transparency
//   mesharo_triangles_<id>()  draws the triangles with glDrawArrays, in
//                             whatever colour and material are current
//   mesharo_draw_<id>()       sets the material with glMaterialfv, then draws
// and the table mesharo_parts[] (name in UTF-8, triangle count, the two
// functions, the display colour), ended by an entry of zeros.
//
// Every float is the double of the model narrowed to the nearest float, the
// very float the view draws, written as the shortest text that reads back to
// it.

#include <string>
#include <string_view>
#include <vector>

#include "io/file_io.h"
#include "model/detail.h"

namespace mesharo {

// How the C source is made. With the defaults it is the form above.
struct CSourceOptions {
    // The start of every external symbol, of every name the header defines
    // (mesharo_part, mesharo_parts, mesharo_draw_<id>, …) and, in capitals,
    // of every macro and the header guard (MESHARO_PART_COUNT, …). A C
    // identifier; two models made with two prefixes link into one program.
    std::string prefix = "mesharo_";
    double scale = 1.0;  // multiplies every position
    // The indexed form: per part mesharo_vertices_<id> holds each welded,
    // optimised vertex once (6 floats, GL_N3F_V3F) and mesharo_indices_<id>
    // (unsigned short for up to 65,536 vertices, else unsigned int) its
    // triangles, drawn with glDrawElements. The floats are those of the
    // other form, so both draw the same pixels.
    bool indexed = false;
    // Non-empty: the arrays are not numbers in the source but bytes of the
    // blob (CSourceFiles::blob), which the source takes in with the GNU
    // assembler's .incbin from this file name (the macro <PREFIX>BLOB_FILE
    // can name another); each array is then an external, hidden symbol of
    // the same name. The header does not change. A model of any size so
    // compiles at once; it needs gcc or clang and an ELF target. Neither '"'
    // nor '\\' may be in the name.
    std::string blob_file;
};

struct CSourceFiles {
    std::string header;  // OUT.h
    std::string source;  // OUT.c
    std::string blob;    // the arrays' bytes, with CSourceOptions::blob_file
};

// The two files; the source includes the header as `header_name`.
CSourceFiles MakeCSource(const TModel& model, std::string_view header_name, const CSourceOptions& options = {});

// Whether `prefix` can start C identifiers: a letter or "_", then letters,
// digits and "_".
bool IsCPrefix(std::string_view prefix);

// OUT.c at `c_path`, OUT.h beside it (CHeaderPath) and, with blob_file, the
// blob at CBlobPath, passed to `sink`: the blob, the header, the source.
void PutCSourceFiles(const TModel& model, const std::string& c_path, const CSourceOptions& options,
                     const FileSink& sink);

// Writes OUT.c at `c_path` and OUT.h beside it (the path with ".c" replaced by
// ".h", or with ".h" added when it does not end in ".c"), and with blob_file
// the blob at CBlobPath, each through
// SaveFile: an existing file is replaced only by a complete new one. Throws
// IoError with the user-facing text of a failed save.
void WriteCSourceFiles(const TModel& model, const std::string& c_path, const CSourceOptions& options = {});

// The blob's path for a source path: OUT.c.bin.
std::string CBlobPath(const std::string& c_path);

// The header's path for a source path, as WriteCSourceFiles chooses it.
std::string CHeaderPath(const std::string& c_path);

// The identifiers of the parts, in part order: each name
// transliterated from Cyrillic to Latin letters, lower case, every run of
// other characters made one "_", "part" for a name with nothing left, at most
// 40 characters; a repeated identifier gets "_2", "_3", … until it is unique.
std::vector<std::string> PartIdentifiers(const TModel& model);

// The C literal of a float: the shortest decimal text that reads back to
// exactly `value`, with an "f" suffix ("0.1f", "1.f", "-0.f", "1e+10f");
// INFINITY, -INFINITY and NAN (from <math.h>) where no number can say it.
std::string FloatLiteral(float value);

// A C string literal holding `utf8`: printable ASCII as itself, everything
// else (and '"', '\\', '?') as three-digit octal or a backslash escape, so the
// source is plain ASCII.
std::string StringLiteral(std::string_view utf8);

}  // namespace mesharo
