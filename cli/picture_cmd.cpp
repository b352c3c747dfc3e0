/*
 * Checks the picture options and draws one PNG for each model it is handed. PictureUsageProblem
 * runs after parsing and before any input is converted: it decides whether a picture was asked
 * for, parses size and angles, and may put a swallowed input back into the list. WritePicture then
 * relies on those filled fields, sets up a view state, fits it to what is shown, renders and
 * saves. A build without MESHARO_PICTURES keeps the options but reports a failure when a picture
 * is asked for.
 */
#include "cli/picture_cmd.h"

#include <charconv>
#include <cmath>

#include "cli/console.h"
#include "model/errors.h"

#if MESHARO_PICTURES
#include "view/offscreen_picture.h"
#include "view/png_file.h"
#include "view/view_geometry.h"
#endif

namespace mesharo::cli {

namespace {

// Folds only ASCII capitals, so the result doesn't depend on the locale; "A.PNG" matches.
bool endsWithPng(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".png";
}

// "A<sep>B" as two whole numbers or two decimals, read without the locale.
template <class T>
bool parsePair(const std::string& text, char separator, T& first, T& second) {
    // Both numbers must fill their side completely. "800x600" gives 800 and 600; "800x" fails on
    // the empty second half, and "1,2,3" fails because the second number stops at the next comma.
    // A number too large for T fails too. The outputs may already be changed when false is
    // returned.
    const auto at = text.find(separator);
    if (at == std::string::npos) return false;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto a = std::from_chars(begin, begin + at, first);
    if (a.ec != std::errc() || a.ptr != begin + at) return false;
    const auto b = std::from_chars(begin + at + 1, end, second);
    return b.ec == std::errc() && b.ptr == end;
}

}  // namespace

void AddPictureOptions(CLI::App& app, PictureOptions& options) {
    // The value is optional, so the parser can take an input that follows --picture as its value;
    // PictureUsageProblem sorts that out.
    app.add_option("--picture", options.given,
                   "Draw the view's picture of IN.wrl into the PNG file FILE, with no display, fitted and centred "
                   "(the whole model unless --part); with --out-dir, DIR/X.png for each input X.wrl and no FILE")
        ->expected(0, 1)
        ->type_name("[FILE]");
    // Kept because an empty list of values can't tell a bare --picture from none at all; the
    // option's count can.
    options.option = app.get_option("--picture");
    app.add_option("--picture-size", options.size_arg, "The picture's width and height in pixels")
        ->type_name("WxH")
        ->default_str("800x800");
    app.add_option("--angles", options.angles_arg,
                   "The turn about X and about Y in degrees, as the window's two bars give it")
        ->type_name("X,Y")
        ->default_str("0,0");
    app.add_option("--part", options.part, "Draw part N alone, fitted to it, instead of the whole model")
        ->type_name("N");
}

std::string PictureUsageProblem(PictureOptions& options, std::vector<std::string>& inputs, const ExportOptions& exports,
                                bool normalize) {
    options.asked = options.option != nullptr && options.option->count() > 0;
    if (!options.asked) return {};
    if (normalize) return "--picture draws models: it does not go with --normalize";
    if (!exports.out_dir.empty()) {
        if (!options.given.empty() && !options.given.front().empty()) {
            if (endsWithPng(options.given.front()))
                return "with --out-dir every input's picture is DIR/X.png: give --picture without a file name";
            // With "--out-dir DIR --picture A.wrl B.wrl" the parser gives A.wrl to --picture and
            // only B.wrl to the inputs; this restores both. The list is changed in place, so a
            // second call with the same options would insert A.wrl again.
            inputs.insert(inputs.begin(), options.given.front());
        }
    } else {
        if (options.given.empty() || options.given.front().empty())
            return "--picture needs the PNG file to write (or --out-dir for DIR/X.png of each input)";
        if (inputs.size() != 1)
            return "--picture FILE takes exactly one input file; with --out-dir every input gets DIR/X.png";
        options.file = options.given.front();
    }
    // The parse comes first in the condition, so the range tests see numbers that were really
    // read.
    if (!parsePair(options.size_arg, 'x', options.width, options.height) || options.width < 1 || options.height < 1 ||
        options.width > 16384 || options.height > 16384)
        return "--picture-size takes WxH, each 1 to 16384 pixels, such as 800x600";
    // An empty argument keeps both angles at 0. The isfinite tests are needed because from_chars
    // reads "nan" and "inf" as valid numbers.
    if (!options.angles_arg.empty() && (!parsePair(options.angles_arg, ',', options.angle_x, options.angle_y) ||
                                        !std::isfinite(options.angle_x) || !std::isfinite(options.angle_y)))
        return "--angles takes two numbers of degrees, X,Y, such as 30,45";
    // -1 is let through as the whole model. The upper bound depends on the model, so WritePicture
    // tests it.
    if (options.part < -1) return "--part takes the index of a part, 0 or more";
    return {};
}

bool WritePicture(const TModel& model, const std::string& input, const PictureOptions& options,
                  const ExportOptions& exports) {
    // Not being asked counts as success, so callers can call this for every model.
    if (!options.asked) return true;
    std::string file = options.file;
    if (!exports.out_dir.empty()) {
        MakeOutDir(exports.out_dir);
        file = OutDirBase(exports.out_dir, input) + ".png";
    }
#if MESHARO_PICTURES
    TViewState state;
    state.AngleX = options.angle_x;
    state.AngleY = options.angle_y;
    state.WholeModel = options.part < 0;
    if (options.part >= 0) {
        // Indices run from 0, so a model with 3 parts accepts 0 to 2 and refuses 3. This must come
        // before the index goes into the view state.
        if (options.part >= model.DetailCount) {
            PrintErrorLine(LocatedText(file, 0,
                                       "there is no part " + std::to_string(options.part) + " (the model has " +
                                           std::to_string(model.DetailCount) + ")"));
            return false;
        }
        state.ShownDetail = static_cast<int32_t>(options.part);
    } else {
        state.ShownDetail = 0;
    }
    // Runs after the part and angles are set, because ShownBox takes the state to find the box of
    // what is shown, and the fit is made to that box.
    FitStateTo(ShownBox(model, state), state);
    try {
        const OffscreenPicture picture = RenderOffscreen(model, state, options.width, options.height);
        WritePngFile(file, picture.width, picture.height, picture.rgba);
    } catch (const std::runtime_error& error) {  // MesharoError or PictureError
        ReportError(file, error);
        return false;
    }
    return true;
#else
    (void)model;
    PrintErrorLine(LocatedText(file, 0, "this build of mesharo-convert draws no pictures (it was built without EGL)"));
    return false;
#endif
}

}  // namespace mesharo::cli
