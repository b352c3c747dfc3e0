// mesharo-genmodel: writes a synthetic model, in the exporter layout or as
// general VRML97, to stdout or a file.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "bench/model_generator.h"

// An option left out keeps the default held in GeneratorOptions, because CLI11 binds straight to
// its fields. A bad option or --help makes CLI11_PARSE return from main, before anything is
// generated or opened.
int main(int argc, char** argv) {
    mesharo::bench::GeneratorOptions options;
    std::string output = "-";
    bool general = false;
    CLI::App app{"Writes a synthetic model in the exporter layout, or as general VRML97"};
    app.add_option("--seed", options.seed, "random seed");
    app.add_option("--parts", options.parts, "number of shapes")->check(CLI::PositiveNumber);
    app.add_option("--triangles", options.trianglesPerPart, "triangles per shape")->check(CLI::PositiveNumber);
    // Not range-checked: at zero or below the exporter layout reuses nothing, while --general
    // falls back to 3.
    app.add_option("--reuse-every", options.reuseEvery, "every n-th shape reuses an earlier appearance");
    app.add_flag(
        "--general", general,
        "write general VRML97 (nested Transforms, shared points, normalIndex, DEF/USE), as other exporters do");
    app.add_option("--digits", options.digits, "with --general: significant digits of the numbers (0: four decimals)");
    app.add_option("--per-line", options.perLine, "with --general: points or faces a line")->check(CLI::PositiveNumber);
    // Values below 2 give the same text as 2, since two Transforms are written in any case.
    app.add_option("--nesting", options.nesting, "with --general: Transforms around each shape (2 or more)");
    app.add_option("-o,--output", output, "output file, - for stdout");
    CLI11_PARSE(app, argc, argv);

    const std::string text =
        general ? mesharo::bench::GenerateGeneralModel(options) : mesharo::bench::GenerateModel(options);
    FILE* out = output == "-" ? stdout : std::fopen(output.c_str(), "wb");
    // The test for null comes first, so a failed open never reaches fwrite. Flushing here brings
    // out a late write error, such as a full disk, while the exit status can still report it.
    if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
        std::perror(output.c_str());
        return 1;
    }
    return 0;
}
