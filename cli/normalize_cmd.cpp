/*
 * Rewrites each input as a VRML97 file in the exporter layout. NormalizeUsageProblem first rejects
 * option mixes and output names that clash; NormalizeOne then handles one input at a time. It
 * collects the input's shapes, either through the reader for another format or through the VRML
 * parser, writes them into a text in memory, and saves that text only when it is complete. The
 * VRML path works on views into a mapped or unpacked buffer, so the order in which those buffers
 * are released matters.
 */
#include "cli/normalize_cmd.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "cli/console.h"
#include "io/file_io.h"
#include "model/errors.h"
#include "read/read_model.h"
#include "vrml97/gzip_inflate.h"
#include "vrml97/inline_files.h"
#include "vrml97/layout_writer.h"
#include "vrml97/normalize.h"

namespace mesharo::cli {
namespace {

// Used by both the clash check and the save, so the names compared beforehand are the names
// written later. Without a folder the -o value passes through unchanged, including "-".
std::string outputPath(const ExportOptions& options, const std::string& input) {
    if (options.out_dir.empty()) return options.ogl;
    return OutDirBase(options.out_dir, input) + ".wrl";
}

// Compares the files themselves rather than their spelling, so "./a.wrl" and "a.wrl" match, as
// does a link to the same file. An output that doesn't exist yet makes equivalent fail, which
// counts as not the same file.
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace

void AddNormalizeOption(CLI::App& app, bool& normalize) {
    app.add_flag("--normalize", normalize,
                 "Rewrite each VRML97 input in the exporter layout instead of converting it: to -o FILE "
                 "(\"-\": standard output) for one input, or to DIR/X.wrl for each input X.wrl with --out-dir DIR");
}

void AddLimitOption(CLI::App& app, SceneLimits& limits) {
    app.add_option("--max-triangles", limits.maxTriangles,
                   "Refuse a VRML97 file whose scene, with every DEF/USE and PROTO instance drawn, expands to more "
                   "than N triangles (or more than N/" +
                       std::to_string(kTrianglesPerShape) + " shapes)")
        ->type_name("N")
        ->check(CLI::Validator(
            [](const std::string& text) {
                // Works on the raw text before it becomes a number. The empty test comes first
                // because front() needs a character; "0" and "000" are caught because they hold
                // nothing but zeros. Text such as "12x" passes here and is left to the parser's
                // conversion.
                return text.empty() || text.front() == '-' || text.find_first_not_of('0') == std::string::npos
                           ? std::string("takes a whole number of 1 or more")
                           : std::string();
            },
            "", "at least 1"))
        ->default_str(std::to_string(kDefaultMaxTriangles));
}

// default_str changes only the help text. Without the option, deflection keeps the value the
// caller gave it, so that value has to agree with the 0.001 shown.
void AddStepDeflectionOption(CLI::App& app, double& deflection) {
    app.add_option("--step-deflection", deflection,
                   "Mesh a STEP file's faces to within F times its box diagonal of the surfaces")
        ->type_name("F")
        ->check(CLI::Range(1e-6, 1.0))
        ->default_str("0.001");
}

std::string NormalizeUsageProblem(const ExportOptions& options, const std::vector<std::string>& inputs, bool summary) {
    if (summary || !options.listing.empty() || !options.name_args.empty() || !options.c_source.empty() ||
        HasFormatOutput(options.formats) || !options.formats.formats_arg.empty())
        return "--normalize writes only the rewritten .wrl file: -l/--listing, --name, --summary, --c-source, "
               "--glb, --gltf, --obj, --stl and --formats do not go with it";
    // The two sides are equal when both outputs are given or neither is, so exactly one of them
    // gets past this line.
    if (options.ogl.empty() == options.out_dir.empty())
        return "--normalize needs either -o OUT.wrl (one input) or --out-dir DIR";
    if (!options.ogl.empty() && inputs.size() != 1)
        return "--normalize with -o takes exactly one input file; use --out-dir DIR for several";
    if (!options.out_dir.empty()) {
        // Catches two inputs that map to one output name, including the same input listed twice,
        // before anything is written. emplace leaves the first owner in place, so the message can
        // name both inputs.
        std::map<std::string, std::string> owners;  // output -> input
        for (const std::string& input : inputs) {
            const std::string out = outputPath(options, input);
            const auto [owner, fresh] = owners.emplace(out, input);
            if (!fresh) return owner->second + " and " + input + " would both write " + out;
        }
    }
    return {};
}

int NormalizeOne(const std::string& input, const ExportOptions& options, const SceneLimits& limits, bool inlines,
                 double step_deflection) {
    const std::string output = outputPath(options, input);
    NormalizeResult result;
    // An empty format name sends the input down the VRML path.
    if (const std::string format = OtherFormatOf(input); !format.empty()) {
        ReadOptions read;
        read.limits = limits;
        read.stepDeflection = step_deflection;
        std::vector<MeshShape> shapes = ReadOtherShapes(input, format, read);
        result.summary = WriteExporterLayout(shapes, result.text);
    } else {
        // The file is read in place through a mapping and let go once parsed;
        // a compressed one is unpacked from there.
        FileBytes bytes(input);
        std::string_view text = bytes.view();
        UnpackedText unpacked;
        if (IsGzip(text)) {
            unpacked = GunzipText(text);
            // From here text must point into unpacked, since the view it held looked into the
            // bytes just released.
            bytes.release();
            text = std::string_view(unpacked.data(), unpacked.size());
        }
        InlineFiles inline_files(input, text.size(), InlineLimits{}, limits);
        const std::vector<MeshShape> shapes = CollectVrmlShapes(
            text,
            [&input](const std::string& message, int line) {
                PrintErrorLine(LocatedText(input, line, "warning: " + message));
            },
            limits, inlines ? &inline_files : nullptr,
            [&] {
                bytes.release();
                // Swapping with a temporary frees the unpacked buffer at once instead of at the
                // end of the block. After this callback text no longer points at valid memory, so
                // nothing may read it.
                UnpackedText().swap(unpacked);
            },
            // What is parsed of the mapped file leaves memory as the parse goes.
            [&bytes](const char* at) { bytes.dropBefore(at); });
        result.summary = WriteExporterLayout(shapes, result.text);
    }
    // Only the save is guarded; errors from reading have already left the function. As result.text
    // is finished by now, a failed read leaves an existing output untouched.
    try {
        if (output == kStandardOutput) {
            WriteStandardOutput(result.text.data(), result.text.size());
        } else {
            if (!options.out_dir.empty()) MakeOutDir(options.out_dir);
            // Has to come before SaveBytes, which would replace the input. Throwing inside the try
            // gives this case the same report and return value as a failed save.
            if (sameFile(input, output)) throw MesharoError("would overwrite its own input; choose another output");
            SaveBytes(output, result.text);
        }
    } catch (const MesharoError& error) {
        ReportError(output, error);
        return 1;
    }
    return 0;
}

}  // namespace mesharo::cli
