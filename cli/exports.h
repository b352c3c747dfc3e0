#pragma once
// The converter's export options and the writing of every output format of
// one imported, named model: the listing, the OGL file, renaming parts, the
// C source, the exchange formats and the files of --out-dir.
//
//   -l/--listing FILE   the OpenGL call listing (LF line ends; "-": standard output)
//   -o/--ogl FILE       the OGL file ("-": standard output)
//   --c-source OUT.c    the model as C99 source, with OUT.h beside it
//   --name INDEX=TEXT   renames part INDEX after the default naming, as the
//                       window's name box does; TEXT is UTF-8, which the C
//                       source keeps; the OGL file stores names in
//                       Windows-1251, and a character it lacks stops the
//                       conversion before anything is written
//   --out-dir DIR       for each input X.wrl, DIR/X.ogl and DIR/X.txt (or the
//                       files of --formats, cli/format_options.h)
//   -j/--jobs N         inputs converted at once (default: one per core)
//
// -l, -o and --c-source name one output each and so take one input; --out-dir takes any
// number. Every file is converted on its own: a failure is reported and the
// others go on.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/format_options.h"
#include "model/detail.h"
#include "model/errors.h"

namespace mesharo::cli {

struct PartName {
    std::size_t index = 0;
    std::string text;  // UTF-8
};

struct ExportOptions {
    std::string listing;
    std::string ogl;
    std::string c_source;
    std::vector<std::string> name_args;  // as given: INDEX=TEXT
    std::vector<PartName> names;         // filled by ExportUsageProblem
    std::string out_dir;
    unsigned jobs = 0;      // 0: one per core
    FormatOptions formats;  // --glb, --gltf, --obj, --stl, --scale, --formats, --c-prefix
};

void AddExportOptions(CLI::App& app, ExportOptions& options);

// The name of standard output where an output's file is named.
inline constexpr const char* kStandardOutput = "-";

// Writes all of the bytes to standard output; throws IoError as a save does.
void WriteStandardOutput(const char* data, std::size_t size);

// DIR/X for the input X.wrl under --out-dir DIR: what its outputs are named
// (with their extensions added).
std::string OutDirBase(const std::string& out_dir, const std::string& input);

// Makes --out-dir's folder where it is missing. One that cannot be made is
// not told here: the saves into it say why.
void MakeOutDir(const std::string& out_dir);

// Whether any export output was asked for.
bool HasExportOutput(const ExportOptions& options);

// Checks what the option parser cannot and fills options.names; returns the
// text for the user, or an empty text when all is well. `summary_to_stdout`
// says whether another output already uses standard output.
std::string ExportUsageProblem(ExportOptions& options, const std::vector<std::string>& inputs, bool summary_to_stdout);

// Renames parts as --name asked. Throws PartNameError when an index names no
// part of the model; then no part has been renamed.
void ApplyNames(TModel& model, const std::vector<PartName>& names);

// Whether an OGL file is written: -o, or --out-dir with ogl among its formats.
bool WritesOgl(const ExportOptions& options);

// Writes every export output asked for of one imported, named model read from
// `input`. Each output is written on its own: a failure is reported with the
// output's path (cli/console.h ReportError) and the next output is still
// written. Returns whether all succeeded. `listing_threads` is how many
// threads the listing may use. `written`, when given, is called once
// everything is written and only the flushes of --out-dir are left: the
// model is not used after it.
bool WriteExports(const TModel& model, const std::string& input, const ExportOptions& options, unsigned listing_threads,
                  const std::function<void()>& written = {});

// Writes --depfile, if asked, for `input` and the files its Inline nodes
// read; a failure is reported. Returns whether all is well.
bool WriteDepfile(const ExportOptions& options, const std::string& input, const std::vector<std::string>& inlined);

// A path as a Makefile rule names it: blanks, '#' and '\\' before them
// escaped with a backslash, '$' doubled.
std::string MakePath(const std::string& path);

}  // namespace mesharo::cli
