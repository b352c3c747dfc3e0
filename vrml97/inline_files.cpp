/*
 * Resolves the urls of Inline nodes to files in the model's folder and hands back their parsed
 * scenes. For each url, enter() has check() turn it into a resolved path or a reason for refusal,
 * then load() reads, unpacks and parses that file or returns the scene kept from before. The stack
 * open_ ties the calls together: its top gives the folder for relative urls, its contents reveal
 * cycles and its size the depth. A scene from enter() therefore has to be walked before the
 * matching leave(). Byte and number totals run on over all files loaded.
 */
#include "vrml97/inline_files.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <system_error>

#include "io/file_io.h"
#include "model/errors.h"
#include "vrml97/gzip_inflate.h"
#include "vrml97/vrml_parser.h"

namespace mesharo {
namespace {

namespace fs = std::filesystem;

// "http:", "file:", "C:" ...: RFC 3986 letters, then letters, digits, "+", "-", ".", then ":".
bool hasScheme(const std::string& url) {
    // A "/" before the colon fails the letter test, so "a/b:c" still counts as a relative path.
    // The casts matter because the cctype functions are undefined for negative char values.
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) return false;
    return std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// Whether `path` (normalised) lies in `folder` or below it.
bool inside(const fs::path& path, const fs::path& folder) {
    // Compared name by name, not as text: "/m2/a" seen from "/m" gives "../m2/a" and is outside,
    // though the strings share a prefix. An empty result means no relative path exists, such as
    // between different roots.
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path a relative url names: without its "#fragment", with each "%XX"
// turned into its byte (a "%" without two hex digits stays as it is). The
// checks run on this path, so "%2e%2e/" leaves the folder as "../" does.
std::string urlPath(const std::string& url) {
    // The fragment is cut before decoding, so "%23" can still put a "#" into a file name.
    const std::string_view path = std::string_view(url).substr(0, url.find('#'));
    std::string decoded;
    for (std::size_t k = 0; k < path.size(); ++k) {
        if (path[k] == '%' && k + 2 < path.size() && hexDigit(path[k + 1]) >= 0 && hexDigit(path[k + 2]) >= 0) {
            // "%2e" gives 2 * 16 + 14 = 46, a ".". Decoding happens once: "%252e" becomes "%2e"
            // and stays so.
            decoded += static_cast<char>(hexDigit(path[k + 1]) * 16 + hexDigit(path[k + 2]));
            k += 2;
        } else {
            decoded += path[k];
        }
    }
    return decoded;
}

std::string quoted(const std::string& url) { return "Inline \"" + url + "\""; }

// The bytes read so far plus `more`, against the limit, without overflow.
bool beyond(std::uint64_t so_far, std::uint64_t more, std::uint64_t limit) {
    // The first test keeps limit - more from wrapping. With limit 100 and 70 so far, 30 more fits
    // (70 > 70 is false) and 31 does not (70 > 69).
    return more > limit || so_far > limit - more;
}

}  // namespace

InlineFiles::InlineFiles(const std::string& model_file, std::uint64_t model_bytes, InlineLimits limits,
                         SceneLimits scene_limits)
    : bytes_(model_bytes), limits_(limits), sceneLimits_(scene_limits) {
    std::error_code ignored;
    // Resolved like the paths in check(), so that the folder and cycle comparisons there match.
    fs::path file = fs::weakly_canonical(fs::absolute(model_file, ignored), ignored);
    folder_ = file.parent_path();
    open_.push_back(std::move(file));
}

std::string InlineFiles::check(const std::string& url, fs::path& file) const {
    if (hasScheme(url)) return "only files in the model's folder are read, and a url with a scheme is not one";
    const std::string path = urlPath(url);
    // A url that is only a fragment ends up empty here. A "%00" would end the name early in system
    // calls that take C strings.
    if (path.empty() || path.find('\0') != std::string::npos) return "the url names no file";
    if (path.front() == '/' || path.front() == '\\')
        return "an absolute path is not read; only files in the model's folder are";
    // Tested on the text of the path first, so a ".." that leaves the folder is refused before the
    // disk is touched.
    const fs::path wanted = (open_.back().parent_path() / path).lexically_normal();
    if (!inside(wanted, folder_)) return "the path leaves the model's folder";
    std::error_code error;
    // Needs the file to exist, so a missing one is reported here. With links resolved, one file
    // reached by two names has one key in open_ and loaded_.
    file = fs::canonical(wanted, error);
    if (error) return IoErrorText(IoCodeFromErrno(error.value(), wanted.string()));
    if (!inside(file, folder_)) return "a symbolic link leads out of the model's folder";
    if (std::find(open_.begin(), open_.end(), file) != open_.end()) return "the file inlines itself (a cycle)";
    // open_ also holds the model's own file, so a max_depth of 16 lets 16 inlined files nest and
    // refuses the 17th.
    if (open_.size() > static_cast<std::size_t>(limits_.max_depth))
        return "Inline nodes nest more than " + std::to_string(limits_.max_depth) + " files deep";
    return {};
}

const InlineFiles::Loaded* InlineFiles::load(const fs::path& file, std::string& why) {
    // Only files that parsed are kept; one that failed is tried again at its next Inline.
    if (const auto found = loaded_.find(file); found != loaded_.end()) return &found->second;
    const std::string label = file.lexically_relative(folder_).generic_string();
    const std::string over = "the inlined files would pass " + std::to_string(limits_.max_bytes) + " bytes in all";
    try {
        // Opened once: its size is looked at before any byte is read.
        InputFile input(file.string());
        if (beyond(bytes_, input.size(), limits_.max_bytes)) {
            why = over;
            return nullptr;
        }
        std::string text = ReadWholeFile(input);
        // Noted before unpacking and parsing, so a file that fails there is still listed; the
        // search keeps a retried file from being listed twice.
        if (std::find(read_.begin(), read_.end(), file) == read_.end()) read_.push_back(file);
        // Unpacked in place of the packed bytes, never copied: a gigabyte
        // of text must not be held twice.
        UnpackedText unpacked;
        std::string_view content = text;
        if (IsGzip(text)) {
            const std::uint64_t room = limits_.max_bytes - std::min(bytes_, limits_.max_bytes);
            unpacked =
                GunzipText(text, static_cast<std::size_t>(std::min<std::uint64_t>(room, std::uint64_t{1} << 30)));
            std::string().swap(text);
            content = std::string_view(unpacked.data(), unpacked.size());
        }
        if (beyond(bytes_, content.size(), limits_.max_bytes)) {
            why = over;
            return nullptr;
        }
        // The unpacked size is what counts, and it stays counted even if parsing then fails.
        bytes_ += content.size();
        Loaded loaded;
        loaded.label = label;
        loaded.scene = std::make_unique<VrmlScene>(ParseVrml(
            content, [&loaded](const std::string& message, int line) { loaded.warnings.emplace_back(message, line); },
            sceneLimits_, numbers_));
        numbers_ += loaded.scene->numbers;
        // Map entries do not move when others are added, so this pointer stays good while nested
        // Inlines load more files.
        return &loaded_.emplace(file, std::move(loaded)).first->second;
    } catch (const MesharoError& error) {
        why = error.line() > 0 ? label + ":" + std::to_string(error.line()) + ": " + error.what()
                               : label + ": " + error.what();
        return nullptr;
    }
}

InlineSource::Scene InlineFiles::enter(const VrmlNode& inline_node) {
    Scene result;
    const VrmlValue* urls = inline_node.field("url");
    if (urls == nullptr || urls->strings.empty()) {
        result.refusal = "Inline without a url is skipped";
        return result;
    }
    std::string refusals;
    for (const std::string& url : urls->strings) {
        fs::path file;
        std::string why = check(url, file);
        const Loaded* loaded = why.empty() ? load(file, why) : nullptr;
        if (loaded == nullptr) {
            refusals += (refusals.empty() ? "" : "; ") + quoted(url) + " is not read: " + why;
            continue;
        }
        // Pushed only when a scene is returned, so leave() belongs only after such an enter();
        // after a refusal it would drop the enclosing file.
        open_.push_back(file);
        result.scene = loaded->scene.get();
        result.label = loaded->label;
        result.warnings = loaded->warnings;
        break;
    }
    // Can be filled beside a scene, when earlier urls failed before one was read.
    result.refusal = std::move(refusals);
    return result;
}

void InlineFiles::leave() {
    // The model's own file stays, since check() needs open_.back().
    if (open_.size() > 1) open_.pop_back();
}

}  // namespace mesharo
