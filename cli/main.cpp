// mesharo-convert: the headless converter. Reads VRML97 files (those in the
// exporter layout exactly, any other through the normaliser in memory) and
// writes what the options ask for.
//
// Exit codes: 0 done, 1 an input could not be imported (or an output not
// written), 2 a usage error.
//
// Adding an output: give it a field in ConvertOptions, an option in
// AddOptions, count it in HasOutput, and write it in ConvertOne.

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/convert_cmd.h"
#include "cli/normalize_cmd.h"
#include "cli/picture_cmd.h"
#include "cli/summary.h"
#include "export/ogl_writer.h"
#include "layout/vrml_import.h"
#include "model/codepage.h"
#include "model/detail.h"
#include "model/errors.h"
#include "model/huge_pages.h"
#include "read/read_model.h"
#include "vrml97/vrml_lexer.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct ConvertOptions {
    std::vector<std::string> inputs;
    bool summary = false;
    bool normalize = false;                // --normalize: -o and --out-dir then name .wrl files
    bool strict = false;                   // --strict: the exporter layout only
    bool no_inline = false;                // --no-inline
    bool progress = false;                 // --progress
    bool no_progress = false;              // --no-progress
    mesharo::cli::ExportOptions exports;   // -l, -o, --name, --out-dir, -j
    mesharo::SceneLimits limits;           // --max-triangles
    double step_deflection = 0.001;        // --step-deflection
    mesharo::cli::PictureOptions picture;  // --picture, --picture-size, --angles, --part
};

// The hint that goes with a file the exact importer cannot take, where the
// user asked for nothing but the exact importer.
constexpr const char* kNormalizeHint = " (rewrite it with: mesharo-convert --normalize IN.wrl -o OUT.wrl)";

void AddOptions(CLI::App& app, ConvertOptions& options) {
    app.add_option("inputs", options.inputs,
                   "Model files: VRML97 (*.wrl, *.wrz, *.wrl.gz, *.x3dv; those not in the exporter layout are read "
                   "as general VRML97), STEP (*.step, *.stp, through OpenCASCADE) and the mesh formats OBJ, STL, PLY, "
                   "glTF/GLB, 3DS, COLLADA and OFF (through assimp)")
        ->required()
        ->type_name("IN.wrl");
    app.add_flag("--summary", options.summary, "Print the parts of IN.wrl as JSON on standard output (one input only)");
    mesharo::cli::AddExportOptions(app, options.exports);
    mesharo::cli::AddNormalizeOption(app, options.normalize);
    mesharo::cli::AddLimitOption(app, options.limits);
    mesharo::cli::AddStepDeflectionOption(app, options.step_deflection);
    mesharo::cli::AddPictureOptions(app, options.picture);
    app.add_flag("--strict", options.strict,
                 "Read only files in the exporter layout, as the exact importer does; any other file is an error");
    app.add_flag("--no-inline", options.no_inline,
                 "Skip Inline nodes (by default they are read from the input's folder and below it, nowhere else)");
    auto* progress = app.add_flag("--progress", options.progress,
                                  "Show progress on standard error (the default when it is a terminal)");
    app.add_flag("--no-progress", options.no_progress, "Show no progress")->excludes(progress);
    app.set_version_flag("--version", mesharo::cli::VersionText());
}

bool HasOutput(const ConvertOptions& options) {
    return options.summary || options.picture.asked || mesharo::cli::HasExportOutput(options.exports);
}

// Checks what the parser cannot; returns an empty text when all is well.
std::string UsageProblem(ConvertOptions& options) {
    if (std::string problem =
            mesharo::cli::PictureUsageProblem(options.picture, options.inputs, options.exports, options.normalize);
        !problem.empty())
        return problem;
    if (options.normalize) return mesharo::cli::NormalizeUsageProblem(options.exports, options.inputs, options.summary);
    if (!HasOutput(options)) return "Nothing to do: choose an output such as -o, -l, --out-dir or --summary";
    if (options.summary && options.inputs.size() != 1) return "--summary takes exactly one input file";
    return mesharo::cli::ExportUsageProblem(options.exports, options.inputs, options.summary);
}

// "IN.wrl:LINE: MESSAGE" (or "IN.wrl: MESSAGE" when no line is known, or the
// message alone when it names the file itself: cli::LocatedText). Messages are UTF-8; one that is not quotes file bytes,
// which are Windows-1251 (the window reads them by the same rule).
void ReportError(const std::string& path, const mesharo::MesharoError& error) {
    const std::string what = error.what();
    const std::string message = mesharo::IsUtf8(what) ? what : mesharo::DecodeWindows1251(what);
    mesharo::cli::PrintErrorLine(mesharo::cli::LocatedText(path, error.line(), message));
}

// Whether progress goes to standard error.
bool ShowProgress(const ConvertOptions& options) {
    if (options.progress) return true;
    if (options.no_progress) return false;
    return ::isatty(STDERR_FILENO) == 1;
}

// "IN.wrl: reading 42%", "IN.wrl: rewriting", ...: a new text only when it changes.
mesharo::ReadOptions ReadOptionsFor(const std::string& path, const ConvertOptions& options, std::string& shown) {
    mesharo::ReadOptions read;
    read.strict = options.strict;
    read.inlines = !options.no_inline;
    read.limits = options.limits;
    read.stepDeflection = options.step_deflection;
    if (ShowProgress(options)) {
        read.progress = [&path, &shown](mesharo::ReadStage stage, std::uint64_t done, std::uint64_t total) {
            std::string text = path + ": ";
            switch (stage) {
                case mesharo::ReadStage::Reading:
                    text += "reading " + std::to_string(total > 0 ? done * 100 / total : 100) + "%";
                    break;
                case mesharo::ReadStage::Rewriting:
                    text += "reading as general VRML97";
                    break;
                case mesharo::ReadStage::Importing:
                    text += "importing";
                    break;
                case mesharo::ReadStage::Meshing:
                    text += "meshing face " + std::to_string(done) + " of " + std::to_string(total);
                    break;
            }
            if (text != shown) mesharo::cli::PrintProgress(text);
            shown = std::move(text);
        };
    }
    return read;
}

// Reads the input by the one rule for every file; false after reporting a
// failure. `inlined` gets the files its Inline nodes had read.
bool ReadInput(mesharo::TModel& model, const std::string& path, const ConvertOptions& options,
               std::vector<std::string>& inlined) {
    std::string shown;
    mesharo::ReadOptions read = ReadOptionsFor(path, options, shown);
    read.on_general = [&path] {
        mesharo::cli::PrintErrorLine(path + ": note: not in the exporter layout; read as general VRML97");
    };
    try {
        mesharo::ReadOutcome outcome = mesharo::ReadModel(model, path, read);
        inlined = std::move(outcome.inlined_files);
        if (!shown.empty()) mesharo::cli::ClearProgress();
        for (const mesharo::ReadWarning& warning : outcome.warnings)
            mesharo::cli::PrintErrorLine(mesharo::cli::LocatedText(path, warning.line, "warning: " + warning.message));
        return true;
    } catch (const mesharo::NotInLayoutError& error) {
        // Only the exact importer gives this, and only under --strict.
        ReportError(path, mesharo::NotInLayoutError(error.what() + std::string(kNormalizeHint), error.line()));
    } catch (const mesharo::FormatReadError& error) {
        mesharo::cli::PrintErrorLine(mesharo::cli::LocatedText(path, 0, error.what()));  // UTF-8 already
    } catch (const mesharo::VrmlError& error) {
        // The normaliser's texts are UTF-8 already.
        mesharo::cli::PrintErrorLine(mesharo::cli::LocatedText(path, error.line(), error.what()));
    } catch (const mesharo::MesharoError& error) {
        ReportError(path, error);
    }
    return false;
}

int ConvertOne(const std::string& path, const ConvertOptions& options, const std::function<void()>& working_done) {
    mesharo::TModel model;
    std::vector<std::string> inlined;
    if (!ReadInput(model, path, options, inlined)) return kExitFailure;
    mesharo::NameDetails(model);
    try {
        mesharo::cli::ApplyNames(model, options.exports.names);
        // A name the OGL file cannot hold stops the conversion before any output is written.
        if (!options.exports.ogl.empty() ||
            (!options.exports.out_dir.empty() && mesharo::cli::WritesFormat(options.exports.formats, "ogl")))
            mesharo::OglNames(model);
    } catch (const mesharo::MesharoError& error) {
        ReportError(path, error);
        return kExitFailure;
    }
    if (options.summary) std::cout << mesharo::SummaryJson(model) << std::flush;
    const bool pictured = mesharo::cli::WritePicture(model, path, options.picture, options.exports);
    const unsigned listing_threads = mesharo::cli::ListingThreads(options.exports, options.inputs.size());
    // Once the outputs are written the model is freed: what is left of them
    // waits on the disk, while the next input may be read.
    const auto written = [&] {
        model = mesharo::TModel();
        working_done();
    };
    if (!mesharo::cli::WriteExports(model, path, options.exports, listing_threads, ReportError, written))
        return kExitFailure;
    if (!mesharo::cli::WriteDepfile(options.exports, path, inlined, ReportError)) return kExitFailure;
    return pictured ? 0 : kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Converts VRML97 models into OpenGL data: files in the fixed exporter layout exactly, any other "
        "VRML97 file through the normaliser.",
        "mesharo-convert"};
    ConvertOptions options;
    AddOptions(app, options);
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
    if (const std::string problem = UsageProblem(options); !problem.empty()) {
        std::cerr << problem << "\n\n" << app.help();
        return kExitUsage;
    }

    if (options.inputs.size() > 1) mesharo::KeepFreedMemoryForReuse();
    // Every input on its own: a failure is reported and the others go on.
    return mesharo::cli::ForEachInput(options.inputs, options.exports,
                                      [&options](const std::string& path, const std::function<void()>& working_done) {
                                          return options.normalize ? mesharo::cli::NormalizeOne(
                                                                         path, options.exports, options.limits,
                                                                         !options.no_inline, options.step_deflection)
                                                                   : ConvertOne(path, options, working_done);
                                      });
}
