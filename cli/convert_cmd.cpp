#include "cli/convert_cmd.h"

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/batch.h"
#include "cli/console.h"
#include "cli/exports.h"
#include "cli/normalize_cmd.h"
#include "cli/picture_cmd.h"
#include "cli/summary.h"
#include "export/ogl_writer.h"
#include "model/detail.h"
#include "model/huge_pages.h"
#include "read/read_model.h"

namespace mesharo::cli {

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct ConvertOptions {
    std::vector<std::string> inputs;
    bool summary = false;
    bool normalize = false;          // --normalize: -o and --out-dir then name .wrl files
    bool strict = false;             // --strict: the exporter layout only
    bool no_inline = false;          // --no-inline
    bool progress = false;           // --progress
    bool no_progress = false;        // --no-progress
    ExportOptions exports;           // -l, -o, --name, --out-dir, -j
    SceneLimits limits;              // --max-triangles
    double step_deflection = 0.001;  // --step-deflection
    PictureOptions picture;          // --picture, --picture-size, --angles, --part
};

void addOptions(CLI::App& app, ConvertOptions& options) {
    app.add_option("inputs", options.inputs,
                   "Model files: VRML97 (*.wrl, *.wrz, *.wrl.gz, *.x3dv; those not in the exporter layout are read "
                   "as general VRML97), STEP (*.step, *.stp, through OpenCASCADE) and the mesh formats OBJ, STL, PLY, "
                   "glTF/GLB, 3DS, COLLADA and OFF (through assimp)")
        ->required()
        ->type_name("IN.wrl");
    app.add_flag("--summary", options.summary, "Print the parts of IN.wrl as JSON on standard output (one input only)");
    AddExportOptions(app, options.exports);
    AddNormalizeOption(app, options.normalize);
    AddLimitOption(app, options.limits);
    AddStepDeflectionOption(app, options.step_deflection);
    AddPictureOptions(app, options.picture);
    app.add_flag("--strict", options.strict,
                 "Read only files in the exporter layout, as the exact importer does; any other file is an error");
    app.add_flag("--no-inline", options.no_inline,
                 "Skip Inline nodes (by default they are read from the input's folder and below it, nowhere else)");
    auto* progress = app.add_flag("--progress", options.progress,
                                  "Show progress on standard error (the default when it is a terminal)");
    app.add_flag("--no-progress", options.no_progress, "Show no progress")->excludes(progress);
    app.set_version_flag("--version", VersionText());
}

bool hasOutput(const ConvertOptions& options) {
    return options.summary || options.picture.asked || HasExportOutput(options.exports);
}

// Checks what the parser cannot; returns an empty text when all is well.
std::string usageProblem(ConvertOptions& options) {
    if (std::string problem = PictureUsageProblem(options.picture, options.inputs, options.exports, options.normalize);
        !problem.empty())
        return problem;
    if (options.normalize) return NormalizeUsageProblem(options.exports, options.inputs, options.summary);
    if (!hasOutput(options)) return "Nothing to do: choose an output such as -o, -l, --out-dir or --summary";
    if (options.summary && options.inputs.size() != 1) return "--summary takes exactly one input file";
    return ExportUsageProblem(options.exports, options.inputs, options.summary);
}

// Whether progress goes to standard error.
bool showProgress(const ConvertOptions& options) {
    if (options.progress) return true;
    if (options.no_progress) return false;
    return ::isatty(STDERR_FILENO) == 1;
}

// Reads the input by the one rule for every file, saying on the way what
// the reading does; returns the files its Inline nodes had read. Throws
// what the reading throws.
std::vector<std::string> readInput(TModel& model, const std::string& path, const ConvertOptions& options) {
    std::string shown;
    ReadOptions read;
    read.strict = options.strict;
    read.inlines = !options.no_inline;
    read.limits = options.limits;
    read.stepDeflection = options.step_deflection;
    if (showProgress(options)) read.progress = ReadProgress(path, shown);
    read.on_general = [&path] { PrintErrorLine(path + ": note: not in the exporter layout; read as general VRML97"); };
    ReadOutcome outcome = ReadModel(model, path, read);
    if (!shown.empty()) ClearProgress();
    for (const ReadWarning& warning : outcome.warnings)
        PrintErrorLine(LocatedText(path, warning.line, "warning: " + warning.message));
    return std::move(outcome.inlined_files);
}

// Converts one input. What stops it before any output is written (the
// input cannot be read, a --name names no part, a name the OGL file cannot
// hold) is thrown, for the batch to report; a failed output is reported
// here and gives 1.
int convertOne(const std::string& path, const ConvertOptions& options, const std::function<void()>& working_done) {
    TModel model;
    const std::vector<std::string> inlined = readInput(model, path, options);  // its parts named
    ApplyNames(model, options.exports.names);
    // A name the OGL file cannot hold stops the conversion before any output is written.
    if (WritesOgl(options.exports)) OglNames(model);
    if (options.summary) std::cout << SummaryJson(model) << std::flush;
    const bool pictured = WritePicture(model, path, options.picture, options.exports);
    const unsigned listing_threads = ListingThreads(options.exports.jobs, options.inputs.size());
    // Once the outputs are written the model is freed: what is left of them
    // waits on the disk, while the next input may be read.
    const auto written = [&] {
        model = TModel();
        working_done();
    };
    if (!WriteExports(model, path, options.exports, listing_threads, written)) return kExitFailure;
    if (!WriteDepfile(options.exports, path, inlined)) return kExitFailure;
    return pictured ? 0 : kExitFailure;
}

}  // namespace

int RunConvert(int argc, char** argv) {
    CLI::App app{
        "Converts VRML97 models into OpenGL data: files in the fixed exporter layout exactly, any other "
        "VRML97 file through the normaliser.",
        "mesharo-convert"};
    ConvertOptions options;
    addOptions(app, options);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << e.what() << "\n\n" << app.help();
        return kExitUsage;
    }
    if (const std::string problem = usageProblem(options); !problem.empty()) {
        std::cerr << problem << "\n\n" << app.help();
        return kExitUsage;
    }

    if (options.inputs.size() > 1) KeepFreedMemoryForReuse();
    // Every input on its own: a failure is reported and the others go on.
    return ForEachInput(options.inputs, options.exports.jobs,
                        [&options](const std::string& path, const std::function<void()>& working_done) {
                            return options.normalize ? NormalizeOne(path, options.exports, options.limits,
                                                                    !options.no_inline, options.step_deflection)
                                                     : convertOne(path, options, working_done);
                        });
}

}  // namespace mesharo::cli
