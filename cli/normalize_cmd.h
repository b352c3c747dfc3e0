#pragma once
// --normalize: rewrites VRML97 files of any exporter in the one exporter
// layout that the importer reads, instead of converting them.
//
//   mesharo-convert --normalize IN.wrl -o OUT.wrl     ("-": standard output)
//   mesharo-convert --normalize A.wrl B.wrl --out-dir DIR    (DIR/A.wrl, DIR/B.wrl)
//
// In this mode -o names the rewritten .wrl file, not an OGL file. Warnings
// (what was skipped) go to standard error as "IN.wrl:LINE: warning: TEXT";
// a file that cannot be read is reported as "IN.wrl:LINE: TEXT" and the
// other inputs go on.

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/exports.h"
#include "vrml97/scene_budget.h"

namespace mesharo::cli {

void AddNormalizeOption(CLI::App& app, bool& normalize);

// --max-triangles N: how large a scene may expand before it is refused.
void AddLimitOption(CLI::App& app, SceneLimits& limits);

// --step-deflection F: how close a STEP file's mesh keeps to its surfaces.
void AddStepDeflectionOption(CLI::App& app, double& deflection);

// What the option parser cannot check for --normalize; an empty text when all
// is well.
std::string NormalizeUsageProblem(const ExportOptions& options, const std::vector<std::string>& inputs, bool summary);

// Normalises one input to options.ogl (the -o file) or into options.out_dir,
// reading its Inline nodes from its folder when `inlines` is set. A STEP or
// mesh file is read through its library (meshed with `step_deflection`) and
// its shapes written the same way. An input that cannot be read is thrown,
// for the batch to report (cli/batch.h); a failed save is reported with the
// output's path and gives 1. Returns 0 when all is well.
int NormalizeOne(const std::string& input, const ExportOptions& options, const SceneLimits& limits, bool inlines,
                 double step_deflection);

}  // namespace mesharo::cli
