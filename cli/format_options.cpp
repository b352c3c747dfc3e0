/*
 * Registers the export options with the command-line parser, then turns what the parser stored
 * into settings that the writers can use. The parser only copies text and flags into
 * FormatOptions. FormatUsageProblem must run after parsing, because it derives the scale and the
 * format list from that text. WritesFormat and CSourceOptionsOf read those derived fields, so
 * before that check they see only the struct's initial values.
 */
#include "cli/format_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

namespace mesharo::cli {

namespace {

// Names are matched exactly, so "GLB" is refused. The --formats help text and the error message in
// FormatUsageProblem spell the same list by hand; a format added here has to be added there too.
const std::vector<std::string> kFormats = {"ogl", "txt", "glb", "gltf", "obj", "stl", "c"};

// A factor written as a plain decimal or with an exponent, read without the locale.
bool parseScale(const std::string& text, double& scale) {
    // from_chars stops at the first character that doesn't fit, so "0.5mm" reads 0.5 and leaves
    // stop at the "m"; comparing stop with end refuses it. It also accepts "inf" and "nan" as
    // numbers, which is why the result is tested with isfinite as well.
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, scale);
    return error == std::errc() && stop == end && std::isfinite(scale) && scale > 0;
}

}  // namespace

void AddFormatOptions(CLI::App& app, FormatOptions& options) {
    app.add_option("--glb", options.glb, "Write IN.wrl as glTF 2.0 in one binary file (docs/gltf.md)")
        ->type_name("OUT.glb");
    app.add_option("--gltf", options.gltf,
                   "Write IN.wrl as glTF 2.0 JSON to OUT.gltf, with its buffer OUT.bin beside it")
        ->type_name("OUT.gltf");
    app.add_option("--obj", options.obj, "Write IN.wrl as Wavefront OBJ, with the materials in OUT.mtl beside it")
        ->type_name("OUT.obj");
    app.add_option("--stl", options.stl, "Write IN.wrl as binary STL, one solid")->type_name("OUT.stl");
    app.add_option("--scale", options.scale_arg,
                   "Multiply every position of the glTF, OBJ, STL and C outputs by F (not the listing's or the OGL "
                   "file's); KiCad's tenths of an inch become metres with 0.00254")
        ->type_name("F");
    app.add_option("--formats", options.formats_arg,
                   "What --out-dir writes for each input, of ogl,txt,glb,gltf,obj,stl,c (default: ogl,txt)")
        ->type_name("LIST");
    // When the option is absent the parser leaves c_prefix alone, so the default named in this
    // text comes from the initial value in FormatOptions, and the two must be changed together.
    app.add_option("--c-prefix", options.c_prefix,
                   "Begin every external symbol of --c-source (and, in capitals, its macros and header guard) with "
                   "NAME, so that several models link into one program (default: mesharo_)")
        ->type_name("NAME");
    app.add_option("--depfile", options.depfile,
                   "After converting, write a Makefile rule naming the first output and every file read (the input "
                   "and the files it inlines), for build tools")
        ->type_name("FILE");
    app.add_flag("--c-indexed", options.c_indexed,
                 "Make --c-source draw each part's welded, optimised vertices with glDrawElements");
    app.add_flag("--c-blob", options.c_blob,
                 "Put the numbers of --c-source in OUT.c.bin, which OUT.c takes in with the assembler's .incbin, so "
                 "that a model of any size compiles at once (gcc or clang, ELF)");
}

bool HasFormatOutput(const FormatOptions& options) {
    return !options.glb.empty() || !options.gltf.empty() || !options.obj.empty() || !options.stl.empty();
}

std::string FormatUsageProblem(FormatOptions& options, std::size_t inputs, bool out_dir) {
    // Starts from 1.0 so that a second call doesn't keep an earlier factor. A refused factor can
    // still be stored: "-2" is written to options.scale before the sign is tested, so the field
    // counts only when the returned text is empty.
    options.scale = 1.0;
    if (!options.scale_arg.empty() && !parseScale(options.scale_arg, options.scale)) {
        return "--scale wants a positive number such as 0.00254, not \"" + options.scale_arg + "\"";
    }
    if (HasFormatOutput(options) && inputs != 1) {
        return "--glb, --gltf, --obj and --stl take exactly one input file; use --out-dir DIR --formats LIST for "
               "several";
    }
    for (const std::string* path : {&options.glb, &options.gltf, &options.obj, &options.stl}) {
        if (*path == "-") return "--glb, --gltf, --obj and --stl need a file name, not \"-\"";
    }
    if (!IsCPrefix(options.c_prefix)) {
        return "--c-prefix wants the start of a C identifier (a letter or \"_\", then letters, digits and \"_\"), not "
               "\"" +
               options.c_prefix + "\"";
    }
    // The rule names one output and the files read for it, so several inputs or a whole output
    // folder leave nothing single to name.
    if (!options.depfile.empty() && (inputs != 1 || out_dir))
        return "--depfile takes exactly one input file and an output other than --out-dir";
    // This default also stands when --out-dir isn't used; a given list replaces it completely
    // rather than adding to it.
    options.formats = {"ogl", "txt"};
    if (!options.formats_arg.empty()) {
        if (!out_dir) return "--formats says what --out-dir writes and needs --out-dir DIR";
        options.formats.clear();
        std::size_t start = 0;
        // Cuts the list at its commas. For "glb,stl" the first comma is at 3, giving "glb" and
        // start 4; then none is found and the rest, "stl", ends the loop. An empty piece, as in
        // "glb,,stl" or after the last comma of "glb,", isn't a known format and is refused.
        for (;;) {
            const std::size_t comma = options.formats_arg.find(',', start);
            const std::string format =
                options.formats_arg.substr(start, comma == std::string::npos ? comma : comma - start);
            if (std::find(kFormats.begin(), kFormats.end(), format) == kFormats.end()) {
                return "--formats takes a comma-separated list of ogl, txt, glb, gltf, obj, stl and c, not \"" +
                       format + "\"";
            }
            // WritesFormat looks through the list built so far, so a repeated name is dropped and
            // the order of first mention is kept: "stl,glb,stl" gives stl, glb.
            if (!WritesFormat(options, format)) options.formats.push_back(format);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    return {};
}

bool WritesFormat(const FormatOptions& options, const std::string& format) {
    return std::find(options.formats.begin(), options.formats.end(), format) != options.formats.end();
}

// Takes the factor from options.scale, not from scale_arg, so FormatUsageProblem has to have
// accepted the options first. Without --c-blob, blob_file keeps the default of CSourceOptions.
CSourceOptions CSourceOptionsOf(const FormatOptions& options, const std::string& c_path) {
    CSourceOptions c;
    c.prefix = options.c_prefix;
    c.scale = options.scale;
    c.indexed = options.c_indexed;
    // The assembler looks for a relative name from the folder it runs in,
    // which is seldom the source's: the blob is named by its whole path.
    if (options.c_blob) c.blob_file = std::filesystem::absolute(CBlobPath(c_path)).lexically_normal().string();
    return c;
}

}  // namespace mesharo::cli
