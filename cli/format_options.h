#pragma once
// The converter's options for the exchange formats and for C source that
// programs take in (cli/exports writes them):
//
//   --glb OUT.glb       glTF 2.0 in one binary file
//   --gltf OUT.gltf     glTF 2.0 as JSON, with OUT.bin beside it
//   --obj OUT.obj       Wavefront OBJ, with OUT.mtl beside it
//   --stl OUT.stl       binary STL, one solid
//   --scale F           multiplies every position of these outputs and of the
//                       C source (not the listing's or the OGL file's)
//   --formats LIST      what --out-dir writes for each input, of
//                       ogl,txt,glb,gltf,obj,stl,c (default: ogl,txt)
//   --c-prefix NAME     the start of every external symbol of --c-source and
//                       of its header guard (default: mesharo_)
//   --c-indexed         --c-source draws welded, optimised vertices with
//                       glDrawElements
//   --c-blob            --c-source puts the numbers in OUT.c.bin, which the
//                       source takes in with the assembler's .incbin
//   --depfile FILE      after a conversion that succeeded, a Makefile rule
//                       "OUTPUT: IN.wrl INLINED..." naming the first output
//                       and every file the conversion read, for build tools
//                       that convert again when one of them changes
//
// Each of these files names one output and so takes one input.

#include <cstddef>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "export/c_source.h"

namespace mesharo::cli {

struct FormatOptions {
    std::string glb;
    std::string gltf;
    std::string obj;
    std::string stl;
    std::string scale_arg;             // as given
    double scale = 1.0;                // filled by FormatUsageProblem
    std::string formats_arg;           // as given: ogl,txt,...
    std::vector<std::string> formats;  // filled by FormatUsageProblem: what --out-dir writes
    std::string c_prefix = "mesharo_";
    bool c_indexed = false;
    bool c_blob = false;
    std::string depfile;
};

void AddFormatOptions(CLI::App& app, FormatOptions& options);

// Whether one of --glb, --gltf, --obj, --stl was given.
bool HasFormatOutput(const FormatOptions& options);

// Checks what the parser cannot and fills options.scale and options.formats;
// returns the text for the user, or an empty text when all is well.
std::string FormatUsageProblem(FormatOptions& options, std::size_t inputs, bool out_dir);

// Whether --out-dir writes `format` ("ogl", "txt", ...).
bool WritesFormat(const FormatOptions& options, const std::string& format);

// What --c-source writes to `c_path` by these options.
CSourceOptions CSourceOptionsOf(const FormatOptions& options, const std::string& c_path);

}  // namespace mesharo::cli
