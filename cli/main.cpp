// mesharo-convert: the headless converter. Imports VRML files in the exporter
// layout and writes what the options ask for.
//
// Exit codes: 0 done, 1 an input could not be imported (or an output not
// written), 2 a usage error.
//
// Adding an output: give it a field in ConvertOptions, an option in
// AddOptions, count it in HasOutput, and write it in ConvertOne.

#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/convert_cmd.h"
#include "cli/normalize_cmd.h"
#include "cli/summary.h"
#include "model/codepage.h"
#include "model/detail.h"
#include "model/errors.h"
#include "model/vrml_import.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct ConvertOptions {
    std::vector<std::string> inputs;
    bool summary = false;
    bool normalize = false;               // --normalize: -o and --out-dir then name .wrl files
    mesharo::cli::ExportOptions exports;  // -l, -o, --name, --out-dir, -j
    mesharo::SceneLimits limits;          // --max-triangles
};

void AddOptions(CLI::App& app, ConvertOptions& options) {
    app.add_option("inputs", options.inputs, "VRML97 files in the exporter layout (*.wrl)")
        ->required()
        ->type_name("IN.wrl");
    app.add_flag("--summary", options.summary,
                 "Print the parts of IN.wrl as JSON on standard output (one input only)");
    mesharo::cli::AddExportOptions(app, options.exports);
    mesharo::cli::AddNormalizeOption(app, options.normalize);
    mesharo::cli::AddLimitOption(app, options.limits);
    app.set_version_flag("--version", mesharo::cli::VersionText());
}

bool HasOutput(const ConvertOptions& options) {
    return options.summary || mesharo::cli::HasExportOutput(options.exports);
}

// Checks what the parser cannot; returns an empty text when all is well.
std::string UsageProblem(ConvertOptions& options) {
    if (options.normalize) return mesharo::cli::NormalizeUsageProblem(options.exports, options.inputs, options.summary);
    if (!HasOutput(options)) return "Nothing to do: choose an output such as -o, -l, --out-dir or --summary";
    if (options.summary && options.inputs.size() != 1) return "--summary takes exactly one input file";
    return mesharo::cli::ExportUsageProblem(options.exports, options.inputs, options.summary);
}

// "IN.wrl:LINE: MESSAGE" (or "IN.wrl: MESSAGE" when no line is known). The
// message may quote file bytes, which are Windows-1251.
void ReportError(const std::string& path, const mesharo::MesharoError& error) {
    std::string line = path + ':';
    if (error.line() > 0) line += std::to_string(error.line()) + ':';
    mesharo::cli::PrintErrorLine(line + ' ' + mesharo::DecodeWindows1251(error.what()));
}

int ConvertOne(const std::string& path, const ConvertOptions& options) {
    mesharo::TModel model;
    try {
        mesharo::ImportVrml(model, path);
    } catch (const mesharo::MesharoError& error) {
        ReportError(path, error);
        return kExitFailure;
    }
    mesharo::NameDetails(model);
    try {
        mesharo::cli::ApplyNames(model, options.exports.names);
    } catch (const mesharo::MesharoError& error) {
        ReportError(path, error);
        return kExitFailure;
    }
    if (options.summary) std::cout << mesharo::SummaryJson(model) << std::flush;
    const unsigned listing_threads = mesharo::cli::ListingThreads(options.exports, options.inputs.size());
    if (!mesharo::cli::WriteExports(model, path, options.exports, listing_threads, ReportError)) return kExitFailure;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Converts VRML97 models in the fixed exporter layout into OpenGL data.", "mesharo-convert"};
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

    // Every input on its own: a failure is reported and the others go on.
    return mesharo::cli::ForEachInput(options.inputs, options.exports,
                                      [&options](const std::string& path) {
                                          return options.normalize ? mesharo::cli::NormalizeOne(path, options.exports, options.limits)
                                                                   : ConvertOne(path, options);
                                      });
}
