#pragma once
// mesharo-convert: the headless converter. Reads model files (VRML97 in the
// exporter layout exactly, any other VRML97 file through the normaliser in
// memory, STEP and the mesh formats through their libraries) and writes what
// the options ask for: the command's flow, from the command line to the
// exit code.
//
// Exit codes: 0 done, 1 an input could not be imported (or an output not
// written), 2 a usage error.
//
// Adding an output: give it a field in ExportOptions (cli/exports.h), an
// option in AddExportOptions, count it in HasExportOutput, and write it in
// WriteExports.

namespace mesharo::cli {

// Runs the converter on its command line and returns the exit code.
int RunConvert(int argc, char** argv);

}  // namespace mesharo::cli
