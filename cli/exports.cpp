/*
 * Registers the export options, checks how they combine, renames parts and writes the outputs of
 * one model. ExportUsageProblem has to run before ApplyNames, because it turns the raw --name
 * arguments into the list that ApplyNames takes. WriteExports sends its outputs through one
 * Attempt, whose flag gathers failures into the returned result. The files of --out-dir go through
 * two steps: they are started as pending saves while the model is needed, then finished after the
 * caller has been told that it may free the model.
 */
#include "cli/exports.h"

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>
#include <utility>

#include <unistd.h>

#include "cli/console.h"
#include "export/c_source.h"
#include "export/gl_listing.h"
#include "export/gltf_writer.h"
#include "export/obj_writer.h"
#include "export/ogl_writer.h"
#include "io/file_io.h"
#include "model/codepage.h"

namespace mesharo::cli {

namespace {

// "INDEX=TEXT" with a decimal index; false when the text has another shape.
bool parseName(const std::string& arg, PartName& name) {
    // The split is at the first '=', so "2=a=b" gives index 2 and the text "a=b". "2=" is accepted
    // with an empty text, while "=a" has no index and is refused.
    const auto equals = arg.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    std::size_t index = 0;
    const auto [end, error] = std::from_chars(arg.data(), arg.data() + equals, index);
    // from_chars stops at the first character that is not a digit and still reports success, so
    // "3x=Lid" is only caught by comparing `end` with the place of the '='. The error code covers
    // an index without leading digits and one too large for size_t.
    if (error != std::errc() || end != arg.data() + equals) return false;
    name.index = index;
    name.text = arg.substr(equals + 1);
    return true;
}

GltfOptions gltfOptions(const FormatOptions& options) {
    GltfOptions gltf;
    gltf.scale = options.scale;
    gltf.generator = VersionText();
    return gltf;
}

// The listing is formatted on `threads` threads and handed on range by range
// as it is made: the whole text is never held.
void writeListing(const TModel& model, const std::string& path, unsigned threads) {
    // One producer serves both targets, so the listing is made the same way for a file and for
    // standard output.
    const auto produce = [&](const ByteSink& sink) { StreamListing(model, sink, threads); };
    if (path == kStandardOutput) {
        produce(WriteStandardOutput);
    } else {
        SaveFile(path, produce);
    }
}

void writeOgl(const TModel& model, const std::string& path) {
    if (path == kStandardOutput) {
        WriteOgl(model, WriteStandardOutput);
    } else {
        WriteOglFile(model, path);
    }
}

// Runs `write`; a MesharoError it throws is reported for `path` and makes
// `ok` false. Every output is written through it: one failed output does
// not keep the next from being written.
class Attempt {
public:
    // Only a MesharoError is held back here. Any other exception, such as running out of memory,
    // leaves WriteExports, skips the remaining outputs and is reported by ForEachInput for the
    // whole input.
    void operator()(const std::string& path, const std::function<void()>& write) {
        try {
            write();
        } catch (const MesharoError& error) {
            ReportError(path, error);
            ok = false;
        }
    }
    // Starts true and is only ever cleared, so an early failure is not hidden by a later success.
    bool ok = true;
};

// The glTF document of the model, made (its parts welded) once for all the
// glTF files asked for: a GLB file and a .gltf are written from the same one.
class GltfOnce {
public:
    // Keeps references only, so the model and the options must outlive this object. Nothing is
    // built yet, which makes it free to create when no glTF output was asked for.
    GltfOnce(const TModel& model, const FormatOptions& options) : model_(model), options_(options) {}
    const GltfDocument& document() {
        // Callers ask for the document inside an attempt, so a failure to build it is reported for
        // that output. document_ then stays empty, and the next glTF output tries again and
        // reports its own failure.
        if (!document_) document_ = MakeGltf(model_, gltfOptions(options_));
        return *document_;
    }

private:
    const TModel& model_;
    const FormatOptions& options_;
    std::optional<GltfDocument> document_;
};

// Writes --glb, --gltf, --obj and --stl, each through `attempt`.
void writeFormatFiles(const TModel& model, const FormatOptions& options, Attempt& attempt) {
    GltfOnce gltf(model, options);
    if (!options.glb.empty()) attempt(options.glb, [&] { SaveBytes(options.glb, GlbBytes(gltf.document())); });
    if (!options.gltf.empty()) attempt(options.gltf, [&] { PutGltfFiles(gltf.document(), options.gltf, SaveBytes); });
    if (!options.obj.empty()) attempt(options.obj, [&] { WriteObjFiles(model, options.obj, options.scale); });
    if (!options.stl.empty()) attempt(options.stl, [&] { WriteStlFile(model, options.stl, options.scale); });
}

// Writes the files of --out-dir's formats other than ogl and txt for the
// input whose outputs are named `base` plus an extension, through `attempt`,
// and keeps them waiting in `pending` to be put in place (StartSave).
void startFormatFiles(const TModel& model, const std::string& base, const FormatOptions& options, Attempt& attempt,
                      std::vector<std::pair<std::string, PendingSave>>& pending) {
    // Each file is made whole in memory first: a model that a format cannot
    // hold is then reported without a file begun.
    const auto start = [&](const std::string& path, const std::string& bytes) {
        // The callback refers to `bytes`, which belongs to the caller and may be a temporary, so
        // it has to run within StartSave and not in a later finish. Each call adds its own entry,
        // so a format made of several files has each one finished and reported under its own path.
        pending.emplace_back(path, StartSave(path, [&](const ByteSink& sink) { sink(bytes.data(), bytes.size()); }));
    };
    GltfOnce gltf(model, options);
    // "ogl" and "txt" match no branch below and are passed over, since WriteExports starts those
    // two itself.
    for (const std::string& format : options.formats) {
        const std::string path = base + "." + format;
        if (format == "glb") {
            attempt(path, [&] { start(path, GlbBytes(gltf.document())); });
        } else if (format == "gltf") {
            attempt(path, [&] { PutGltfFiles(gltf.document(), path, start); });
        } else if (format == "obj") {
            attempt(path, [&] { PutObjFiles(model, path, options.scale, start); });
        } else if (format == "stl") {
            attempt(path, [&] {
                // STL is streamed from the model into the save instead of being built in memory by
                // `start`. If that throws, no entry is added to `pending`, because StartSave runs
                // before emplace_back.
                pending.emplace_back(
                    path, StartSave(path, [&](const ByteSink& sink) { WriteStl(model, options.scale, sink); }));
            });
        } else if (format == "c") {
            attempt(path, [&] { PutCSourceFiles(model, path, CSourceOptionsOf(options, path), start); });
        }
    }
}

}  // namespace

// write may take fewer bytes than it is given, so the loop goes on with the rest: of 5000 bytes
// with 4096 taken, 904 remain for the next round.
void WriteStandardOutput(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, size);
        if (written < 0) {
            // A signal interrupted the call before it wrote anything; the same bytes are tried
            // again.
            if (errno == EINTR) continue;
            ThrowIoError(errno, kStandardOutput);
        }
        // Treated as a full disk, since going on without progress could loop forever.
        if (written == 0) throw IoError(IoErrorText(kDiskFull), kDiskFull);
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

std::string OutDirBase(const std::string& out_dir, const std::string& input) {
    // stem() drops the folder and the last extension only: with "out", "in/a.wrl" gives "out/a"
    // and "in/a.wrl.gz" gives "out/a.wrl".
    return (std::filesystem::path(out_dir) / std::filesystem::path(input).stem()).string();
}

void MakeOutDir(const std::string& out_dir) {
    std::error_code ignored;
    // The error_code overload does not throw on a file system error, which matters because
    // WriteExports calls this outside any attempt. A folder that already exists is no error.
    std::filesystem::create_directories(out_dir, ignored);
}

// The parser binds to the fields of `options` and fills them while parsing, so `options` must stay
// in place until the parse is over.
void AddExportOptions(CLI::App& app, ExportOptions& options) {
    app.add_option("-l,--listing", options.listing,
                   "Write the OpenGL call listing of IN.wrl to FILE, LF line ends (\"-\": standard output)")
        ->type_name("FILE");
    app.add_option(
           "-o,--ogl", options.ogl,
           "Write the OGL file of IN.wrl to FILE (\"-\": standard output); with --normalize, the rewritten .wrl")
        ->type_name("FILE");
    app.add_option("--c-source", options.c_source,
                   "Write IN.wrl as C99 source to OUT.c, with the header OUT.h beside it, for compiling into a program")
        ->type_name("OUT.c");
    // Without allow_extra_args(false) an option that fills a vector takes several values in a row,
    // and "--name 0=Lid IN.wrl" would swallow the input file as a second name.
    app.add_option("--name", options.name_args,
                   "Rename part INDEX (from 0) to TEXT (UTF-8; the OGL file stores it in Windows-1251) before writing; "
                   "repeatable")
        ->type_name("INDEX=TEXT")
        ->allow_extra_args(false);
    app.add_option("--out-dir", options.out_dir,
                   "For each input X.wrl write DIR/X.ogl and DIR/X.txt (the listing); DIR is created if missing")
        ->type_name("DIR");
    // The range applies to a value the user gives. Without the option `jobs` keeps its 0, which
    // JobCount turns into one per core.
    app.add_option("-j,--jobs", options.jobs, "Convert N inputs at once (default: one per core)")
        ->type_name("N")
        ->check(CLI::Range(1u, 1024u));
    AddFormatOptions(app, options.formats);
}

bool HasExportOutput(const ExportOptions& options) {
    return !options.listing.empty() || !options.ogl.empty() || !options.out_dir.empty() || !options.c_source.empty() ||
           HasFormatOutput(options.formats);
}

std::string ExportUsageProblem(ExportOptions& options, const std::vector<std::string>& inputs, bool summary_to_stdout) {
    // Cleared first so that a second check does not add the names twice.
    options.names.clear();
    for (const std::string& arg : options.name_args) {
        PartName name;
        if (!parseName(arg, name)) return "--name wants INDEX=TEXT with a part index from 0, not \"" + arg + "\"";
        if (!IsUtf8(name.text)) return "--name " + std::to_string(name.index) + ": the text is not UTF-8";
        options.names.push_back(std::move(name));
    }
    if ((!options.listing.empty() || !options.ogl.empty()) && inputs.size() != 1) {
        return "-l/--listing and -o/--ogl take exactly one input file; use --out-dir DIR for several";
    }
    if (const std::string problem = FormatUsageProblem(options.formats, inputs.size(), !options.out_dir.empty());
        !problem.empty())
        return problem;
    if (!options.c_source.empty() && inputs.size() != 1) return "--c-source takes exactly one input file";
    if (options.c_source == kStandardOutput) return "--c-source writes two files and needs a file name, not \"-\"";
    // Counts the outputs sent to standard output: with --summary and "-l -" the sum is 2, and the
    // two texts would run into each other.
    const int to_stdout = (summary_to_stdout ? 1 : 0) + (options.listing == kStandardOutput ? 1 : 0) +
                          (options.ogl == kStandardOutput ? 1 : 0);
    if (to_stdout > 1) return "Only one output can go to standard output";
    // Two "-" were already turned away by the count above, so equal names here mean one file that
    // both outputs would write.
    if (!options.listing.empty() && options.listing == options.ogl)
        return "-l/--listing and -o/--ogl name the same file";
    if (!options.out_dir.empty()) {
        std::map<std::string, std::string> owners;  // output base -> input
        for (const std::string& input : inputs) {
            const std::string base = OutDirBase(options.out_dir, input);
            // emplace leaves an existing entry alone, so when `fresh` is false `owner` still holds
            // the earlier input. "a/x.wrl" and "b/x.stp" collide this way on DIR/x, as does one
            // input given twice. The message reads formats[0], so the list of formats must not be
            // empty here.
            const auto [owner, fresh] = owners.emplace(base, input);
            if (!fresh)
                return owner->second + " and " + input + " would both write " + base + "." + options.formats.formats[0];
        }
    }
    return {};
}

void ApplyNames(TModel& model, const std::vector<PartName>& names) {
    for (const PartName& name : names) {
        // All indexes are checked before the first rename, which is why there are two loops. A
        // model with 3 parts accepts 0 to 2.
        if (name.index >= model.Details.size()) {
            throw PartNameError("--name " + std::to_string(name.index) + ": the model has " +
                                std::to_string(model.Details.size()) + " parts");
        }
    }
    // Names are applied in the order given, so the last one wins when an index is repeated.
    for (const PartName& name : names) model.Details[name.index].Name = name.text;
}

bool WritesOgl(const ExportOptions& options) {
    // convertOne uses this to decide whether to check the names for the OGL file before any
    // output, so it must agree with the conditions under which WriteExports writes one.
    return !options.ogl.empty() || (!options.out_dir.empty() && WritesFormat(options.formats, "ogl"));
}

bool WriteExports(const TModel& model, const std::string& input, const ExportOptions& options, unsigned listing_threads,
                  const std::function<void()>& written) {
    Attempt attempt;
    if (!options.listing.empty())
        attempt(options.listing, [&] { writeListing(model, options.listing, listing_threads); });
    if (!options.ogl.empty()) attempt(options.ogl, [&] { writeOgl(model, options.ogl); });
    if (!options.c_source.empty())
        attempt(options.c_source, [&] {
            WriteCSourceFiles(model, options.c_source, CSourceOptionsOf(options.formats, options.c_source));
        });
    writeFormatFiles(model, options.formats, attempt);
    if (!options.out_dir.empty()) {
        MakeOutDir(options.out_dir);
        const std::string base = OutDirBase(options.out_dir, input);
        // Both files are written first, then flushed and put in place: the
        // flushes wait on the disk, which is the time another input can use.
        PendingSave ogl, listing;
        std::vector<std::pair<std::string, PendingSave>> others;
        // A format not chosen, or one whose start failed, leaves its PendingSave as it was
        // constructed.
        if (WritesFormat(options.formats, "ogl"))
            attempt(base + ".ogl", [&] { ogl = StartOglFile(model, base + ".ogl"); });
        if (WritesFormat(options.formats, "txt")) {
            attempt(base + ".txt", [&] {
                listing = StartSave(base + ".txt",
                                    [&](const ByteSink& sink) { StreamListing(model, sink, listing_threads); });
            });
        }
        startFormatFiles(model, base, options.formats, attempt, others);
        // convertOne empties the model in this call, and `model` refers to that same object.
        // Everything that reads it must therefore come before this line; what follows may only
        // finish saves.
        if (written) written();
        // Runs even when no OGL file was started, so finish has to accept a PendingSave that holds
        // nothing. The same goes for the listing below.
        attempt(base + ".ogl", [&] { ogl.finish(); });
        attempt(base + ".txt", [&] { listing.finish(); });
        for (auto& other : others) attempt(other.first, [&] { other.second.finish(); });
    } else if (written) {
        // Without --out-dir there are no pending saves, so the outputs are already dealt with when
        // the caller is told.
        written();
    }
    return attempt.ok;
}

std::string MakePath(const std::string& path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (c == ' ' || c == '\t' || c == '#') {
            // Backslashes right before an escaped character are doubled.
            for (std::size_t k = i; k > 0 && path[k - 1] == '\\'; --k) out += '\\';
            out += '\\';
        } else if (c == '$') {
            out += '$';
        }
        out += c;
    }
    return out;
}

bool WriteDepfile(const ExportOptions& options, const std::string& input, const std::vector<std::string>& inlined) {
    const FormatOptions& formats = options.formats;
    if (formats.depfile.empty()) return true;
    std::string target;
    // The first output that is a real file becomes the target, in this order: with --glb m.glb and
    // -o m.ogl it is m.glb. Standard output is skipped because a rule cannot name it.
    for (const std::string* path :
         {&options.c_source, &formats.glb, &formats.gltf, &formats.obj, &formats.stl, &options.ogl, &options.listing}) {
        if (!path->empty() && *path != "-") {
            target = *path;
            break;
        }
    }
    if (target.empty()) target = formats.depfile;  // no file written: the rule still names what was read
    std::string rule = MakePath(target) + ":";
    rule += " " + MakePath(input);
    // Each further file goes on a line of its own; the backslash at the end of the line before
    // keeps them all in one rule.
    for (const std::string& file : inlined) rule += " \\\n  " + MakePath(file);
    rule += "\n";
    Attempt attempt;
    // A failed save is reported under the depfile's own path and makes the result false, which
    // convertOne turns into a failure status.
    attempt(formats.depfile, [&] { SaveBytes(formats.depfile, rule); });
    return attempt.ok;
}

}  // namespace mesharo::cli
