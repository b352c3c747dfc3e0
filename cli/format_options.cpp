#include "cli/format_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <utility>

#include "cli/convert_cmd.h"
#include "export/gltf_writer.h"
#include "export/obj_writer.h"
#include "model/errors.h"

namespace mesharo::cli {

namespace {

const std::vector<std::string> kFormats = {"ogl", "txt", "glb", "gltf", "obj", "stl", "c"};

std::string generator() { return std::string("mesharo-convert ") + MESHARO_VERSION; }

GltfOptions gltfOptions(const FormatOptions& options) {
    GltfOptions gltf;
    gltf.scale = options.scale;
    gltf.generator = generator();
    return gltf;
}

std::string fileName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A factor written as a plain decimal or with an exponent, read without the locale.
bool parseScale(const std::string& text, double& scale) {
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
    if (!options.depfile.empty() && (inputs != 1 || out_dir))
        return "--depfile takes exactly one input file and an output other than --out-dir";
    options.formats = {"ogl", "txt"};
    if (!options.formats_arg.empty()) {
        if (!out_dir) return "--formats says what --out-dir writes and needs --out-dir DIR";
        options.formats.clear();
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = options.formats_arg.find(',', start);
            const std::string format =
                options.formats_arg.substr(start, comma == std::string::npos ? comma : comma - start);
            if (std::find(kFormats.begin(), kFormats.end(), format) == kFormats.end()) {
                return "--formats takes a comma-separated list of ogl, txt, glb, gltf, obj, stl and c, not \"" +
                       format + "\"";
            }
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

void WriteFormatFiles(const TModel& model, const FormatOptions& options, const AttemptFn& attempt) {
    if (!options.glb.empty()) attempt(options.glb, [&] { WriteGlbFile(model, options.glb, gltfOptions(options)); });
    if (!options.gltf.empty())
        attempt(options.gltf, [&] { WriteGltfFiles(model, options.gltf, gltfOptions(options)); });
    if (!options.obj.empty()) attempt(options.obj, [&] { WriteObjFiles(model, options.obj, options.scale); });
    if (!options.stl.empty()) attempt(options.stl, [&] { WriteStlFile(model, options.stl, options.scale); });
}

void StartFormatFiles(const TModel& model, const std::string& base, const FormatOptions& options,
                      const AttemptFn& attempt, std::vector<std::pair<std::string, PendingSave>>& pending) {
    // Each file is made whole in memory first: a model that a format cannot
    // hold is then reported without a file begun.
    const auto start = [&](const std::string& path, const std::string& bytes) {
        pending.emplace_back(path, StartSave(path, [&](const ByteSink& sink) { sink(bytes.data(), bytes.size()); }));
    };
    for (const std::string& format : options.formats) {
        const std::string path = base + "." + format;
        if (format == "glb") {
            attempt(path, [&] { start(path, GlbBytes(MakeGltf(model, gltfOptions(options)))); });
        } else if (format == "gltf") {
            attempt(path, [&] {
                const GltfDocument document = MakeGltf(model, gltfOptions(options), FileUri(fileName(base + ".bin")));
                if (!document.bin.empty()) start(base + ".bin", document.bin);
                start(path, document.json);
            });
        } else if (format == "obj") {
            attempt(path, [&] {
                const std::string obj = ObjText(model, options.scale, fileName(base + ".mtl"));
                start(base + ".mtl", MtlText(model));
                start(path, obj);
            });
        } else if (format == "stl") {
            attempt(path, [&] {
                pending.emplace_back(
                    path, StartSave(path, [&](const ByteSink& sink) { WriteStl(model, options.scale, sink); }));
            });
        } else if (format == "c") {
            attempt(path, [&] {
                const CSourceFiles files = MakeCSource(model, fileName(base + ".h"), CSourceOptionsOf(options, path));
                if (options.c_blob) start(CBlobPath(path), files.blob);
                start(base + ".h", files.header);
                start(path, files.source);
            });
        }
    }
}

std::string MakePath(const std::string& path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (c == ' ' || c == '\t' || c == '#') {
            // Backslashes right before an escaped character are doubled.
            for (std::size_t k = i; k > 0 && path[k - 1] == '\\'; --k) out += '\\';
            out += '\\';
        } else if (c == '$') {
            out += '$';
        }
        out += c;
    }
    return out;
}

bool WriteDepfile(const ExportOptions& options, const std::string& input, const std::vector<std::string>& inlined,
                  const std::function<void(const std::string&, const MesharoError&)>& report) {
    const FormatOptions& formats = options.formats;
    if (formats.depfile.empty()) return true;
    std::string target;
    for (const std::string* path :
         {&options.c_source, &formats.glb, &formats.gltf, &formats.obj, &formats.stl, &options.ogl, &options.listing}) {
        if (!path->empty() && *path != "-") {
            target = *path;
            break;
        }
    }
    if (target.empty()) target = formats.depfile;  // no file written: the rule still names what was read
    std::string rule = MakePath(target) + ":";
    rule += " " + MakePath(input);
    for (const std::string& file : inlined) rule += " \\\n  " + MakePath(file);
    rule += "\n";
    try {
        SaveFile(formats.depfile, [&](const ByteSink& sink) { sink(rule.data(), rule.size()); });
    } catch (const MesharoError& error) {
        report(formats.depfile, error);
        return false;
    }
    return true;
}

}  // namespace mesharo::cli
