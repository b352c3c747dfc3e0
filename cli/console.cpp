/*
 * Builds the texts of error and progress lines and writes them to standard error under one mutex.
 * ErrorLine turns an exception into text and LocatedText puts the file and line before it;
 * ReportError hands the result to PrintErrorLine. The printing functions share a flag that tells
 * whether a progress line stands there, so a later error line erases it first. ReadProgress makes
 * the callback that feeds PrintProgress.
 */
#include "cli/console.h"

#include <cstdio>
#include <mutex>

#include "model/errors.h"

namespace mesharo::cli {

namespace {

// The hint that goes with a file the exact importer cannot take, where the
// user asked for nothing but the exact importer.
constexpr const char* kNormalizeHint = " (rewrite it with: mesharo-convert --normalize IN.wrl -o OUT.wrl)";

// Guards progress_shown as well as the writes. It is not recursive: code that holds it must call
// clearProgressLocked, not ClearProgress.
std::mutex standard_error;
bool progress_shown = false;  // a progress line stands on standard error

// "\r" back to the start of the line, ESC [K clears it to its end.
constexpr char kClearLine[] = "\r\x1b[K";

// The caller holds standard_error and flushes afterwards. The flag keeps the escape sequence out
// of the output when no progress was shown.
void clearProgressLocked() {
    if (!progress_shown) return;
    std::fputs(kClearLine, stderr);
    progress_shown = false;
}

}  // namespace

std::string VersionText() { return std::string("mesharo-convert ") + MESHARO_VERSION; }

std::string LocatedText(const std::string& file, int line, const std::string& text) {
    // The blank matters: for "a.wrl", a text that starts with "a.wrl.gz" does not count as naming
    // the file.
    if (line == 0 && text.starts_with(file + ' ')) return text;  // "IN is a folder, ..." names it itself
    return file + ':' + (line > 0 ? std::to_string(line) + ':' : std::string()) + ' ' + text;
}

std::string ErrorLine(const std::string& file, const std::exception& error) {
    const auto* ours = dynamic_cast<const MesharoError*>(&error);
    std::string text = ErrorText(error);
    if (dynamic_cast<const NotInLayoutError*>(&error) != nullptr) text += kNormalizeHint;
    return LocatedText(file, ours != nullptr ? ours->line() : 0, text);
}

void ReportError(const std::string& file, const std::exception& error) { PrintErrorLine(ErrorLine(file, error)); }

void PrintErrorLine(const std::string& line) {
    const std::lock_guard<std::mutex> lock(standard_error);
    clearProgressLocked();
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void PrintProgress(const std::string& text) {
    const std::lock_guard<std::mutex> lock(standard_error);
    std::fputs(kClearLine, stderr);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    progress_shown = true;
}

void ClearProgress() {
    const std::lock_guard<std::mutex> lock(standard_error);
    clearProgressLocked();
    std::fflush(stderr);
}

std::function<void(ReadStage stage, std::uint64_t done, std::uint64_t total)> ReadProgress(const std::string& file,
                                                                                           std::string& shown) {
    return [&file, &shown](ReadStage stage, std::uint64_t done, std::uint64_t total) {
        std::string text = file + ": ";
        switch (stage) {
            case ReadStage::Reading:
                // Multiplying first keeps the integer division useful: 50 of 200 gives 25. A total
                // of 0 counts as 100 and avoids dividing by zero.
                text += "reading " + std::to_string(total > 0 ? done * 100 / total : 100) + "%";
                break;
            case ReadStage::Rewriting:
                text += "reading as general VRML97";
                break;
            case ReadStage::Importing:
                text += "importing";
                break;
            case ReadStage::Meshing:
                text += "meshing face " + std::to_string(done) + " of " + std::to_string(total);
                break;
        }
        // Many calls give the same text, such as 1000 and 1005 of 100000 bytes (both 1%), and
        // print once.
        if (text != shown) PrintProgress(text);
        shown = std::move(text);
    };
}

}  // namespace mesharo::cli
