#pragma once
// What the converter says on the console: error lines, notes and warnings on
// standard error, the progress line that stands there while a file is read,
// and the version text.
//
// Every line about a file has one shape, made in one place (LocatedText):
// "FILE:LINE: MESSAGE", or "FILE: MESSAGE" when no line is known. Messages
// are UTF-8, as every error's what() is, and are printed as they are.

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "read/read_model.h"

namespace mesharo::cli {

// "mesharo-convert VERSION" for --version, and the generator named in glTF files.
std::string VersionText();

// "FILE:LINE: TEXT", or "FILE: TEXT" when no line is known (line 0); a text
// without a line that starts with the file's name and a blank names the file
// itself ("FILE is a folder, not a model file") and stands alone.
std::string LocatedText(const std::string& file, int line, const std::string& text);

// The line for an error that stopped the work on `file`: LocatedText with
// the error's line (a MesharoError's; 0 for any other) and its text
// (ErrorText). A NotInLayoutError, which reaches the converter only under
// --strict, also says how the file can be rewritten.
std::string ErrorLine(const std::string& file, const std::exception& error);

// Prints ErrorLine(file, error).
void ReportError(const std::string& file, const std::exception& error);

// Writes one whole line to standard error; lines from different threads
// never mix. A progress line that stands there is cleared first.
void PrintErrorLine(const std::string& line);

// Shows `text` as the progress line on standard error: it replaces the one
// before and is cleared by the next PrintErrorLine or ClearProgress. Only for
// a terminal.
void PrintProgress(const std::string& text);
void ClearProgress();

// The progress of reading `file`, for ReadOptions::progress: "IN.wrl: reading
// 42%", "IN.wrl: reading as general VRML97", "IN.wrl: importing", "IN.wrl:
// meshing face 3 of 40", each shown when it differs from the one before.
// `shown` keeps the text last shown (empty while none was); both it and
// `file` must outlive the reading.
std::function<void(ReadStage stage, std::uint64_t done, std::uint64_t total)> ReadProgress(const std::string& file,
                                                                                           std::string& shown);

}  // namespace mesharo::cli
