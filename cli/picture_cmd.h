#pragma once
// --picture: the view's picture of each input as a PNG file, drawn with no
// display (Mesa offscreen), fitted and centred, the whole model by default.
//
//   mesharo-convert IN.wrl --picture OUT.png [--picture-size WxH] [--angles X,Y] [--part N]
//   mesharo-convert A.wrl B.wrl --out-dir DIR --picture      (DIR/A.png, DIR/B.png beside the other outputs)
//
// --picture-size is 800x800 by default, --angles the window's two bars in
// degrees (0,0 by default), --part the part shown alone (fitted to it)
// instead of the whole model, in which every part has its own colour.

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/exports.h"
#include "model/detail.h"

namespace mesharo::cli {

struct PictureOptions {
    std::vector<std::string> given;  // --picture's value, if any
    CLI::Option* option = nullptr;   // --picture itself
    bool asked = false;              // --picture was given (filled by PictureUsageProblem)
    std::string size_arg = "800x800";
    std::string angles_arg;
    long long part = -1;  // -1: the whole model
    // Filled by PictureUsageProblem.
    std::string file;
    int width = 800, height = 800;
    double angle_x = 0.0, angle_y = 0.0;
};

void AddPictureOptions(CLI::App& app, PictureOptions& options);

// Checks what the parser cannot and fills the parsed fields; an empty text
// when all is well. With --out-dir a value that --picture took from the
// inputs (not a .png name) is given back to them.
std::string PictureUsageProblem(PictureOptions& options, std::vector<std::string>& inputs, const ExportOptions& exports,
                                bool normalize);

// Draws and saves the picture of one imported model read from `input`, when
// one was asked for. A failure is reported on standard error with the
// picture's path; returns whether all went well.
bool WritePicture(const TModel& model, const std::string& input, const PictureOptions& options,
                  const ExportOptions& exports);

}  // namespace mesharo::cli
