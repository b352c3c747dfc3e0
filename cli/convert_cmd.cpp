#include "cli/convert_cmd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <semaphore>
#include <system_error>
#include <thread>
#include <utility>

#include <unistd.h>

#include "export/c_source.h"
#include "export/gl_listing.h"
#include "export/ogl_writer.h"
#include "io/file_io.h"
#include "model/codepage.h"

namespace mesharo::cli {

namespace {

constexpr const char* kStandardOutput = "-";

unsigned coreCount() { return std::max(1u, std::thread::hardware_concurrency()); }

unsigned jobCount(const ExportOptions& options) { return options.jobs > 0 ? options.jobs : coreCount(); }

// "INDEX=TEXT" with a decimal index; false when the text has another shape.
bool parseName(const std::string& arg, PartName& name) {
    const auto equals = arg.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    std::size_t index = 0;
    const auto [end, error] = std::from_chars(arg.data(), arg.data() + equals, index);
    if (error != std::errc() || end != arg.data() + equals) return false;
    name.index = index;
    name.text = arg.substr(equals + 1);
    return true;
}

// X for the input X.wrl: what --out-dir names its outputs after.
std::string stemOf(const std::string& input) { return std::filesystem::path(input).stem().string(); }

std::string outputBase(const ExportOptions& options, const std::string& input) {
    return (std::filesystem::path(options.out_dir) / stemOf(input)).string();
}

void writeToStandardOutput(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            ThrowIoError(errno, kStandardOutput);
        }
        if (written == 0) throw IoError(IoErrorText(kDiskFull), kDiskFull);
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// The listing for `sink`, formatted on `threads` threads and handed on range
// by range as it is made: the whole text is never held.
void produceListing(const TModel& model, unsigned threads, const ByteSink& sink) {
    StreamListing(model, sink, threads);
}

void writeListing(const TModel& model, const std::string& path, unsigned threads) {
    const auto produce = [&](const ByteSink& sink) { produceListing(model, threads, sink); };
    if (path == kStandardOutput) {
        produce(writeToStandardOutput);
    } else {
        SaveFile(path, produce);
    }
}

void writeOgl(const TModel& model, const std::string& path) {
    if (path == kStandardOutput) {
        WriteOgl(model, writeToStandardOutput);
    } else {
        WriteOglFile(model, path);
    }
}

}  // namespace

std::string VersionText() { return std::string("mesharo-convert ") + MESHARO_VERSION; }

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
    app.add_option("--name", options.name_args,
                   "Rename part INDEX (from 0) to TEXT (UTF-8; the OGL file stores it in Windows-1251) before writing; "
                   "repeatable")
        ->type_name("INDEX=TEXT")
        ->allow_extra_args(false);
    app.add_option("--out-dir", options.out_dir,
                   "For each input X.wrl write DIR/X.ogl and DIR/X.txt (the listing); DIR is created if missing")
        ->type_name("DIR");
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
    const int to_stdout = (summary_to_stdout ? 1 : 0) + (options.listing == kStandardOutput ? 1 : 0) +
                          (options.ogl == kStandardOutput ? 1 : 0);
    if (to_stdout > 1) return "Only one output can go to standard output";
    if (!options.listing.empty() && options.listing == options.ogl)
        return "-l/--listing and -o/--ogl name the same file";
    if (!options.out_dir.empty()) {
        std::map<std::string, std::string> owners;  // output base -> input
        for (const std::string& input : inputs) {
            const std::string base = outputBase(options, input);
            const auto [owner, fresh] = owners.emplace(base, input);
            if (!fresh)
                return owner->second + " and " + input + " would both write " + base + "." + options.formats.formats[0];
        }
    }
    return {};
}

void ApplyNames(TModel& model, const std::vector<PartName>& names) {
    for (const PartName& name : names) {
        if (name.index >= model.Details.size()) {
            throw MesharoError("--name " + std::to_string(name.index) + ": the model has " +
                               std::to_string(model.Details.size()) + " parts");
        }
    }
    for (const PartName& name : names) model.Details[name.index].Name = name.text;
}

bool WriteExports(const TModel& model, const std::string& input, const ExportOptions& options, unsigned listing_threads,
                  const ReportFn& report, const std::function<void()>& written) {
    bool ok = true;
    const auto attempt = [&](const std::string& path, const auto& write) {
        try {
            write();
        } catch (const MesharoError& error) {
            report(path, error);
            ok = false;
        }
    };
    if (!options.listing.empty())
        attempt(options.listing, [&] { writeListing(model, options.listing, listing_threads); });
    if (!options.ogl.empty()) attempt(options.ogl, [&] { writeOgl(model, options.ogl); });
    if (!options.c_source.empty())
        attempt(options.c_source, [&] {
            WriteCSourceFiles(model, options.c_source, CSourceOptionsOf(options.formats, options.c_source));
        });
    WriteFormatFiles(model, options.formats, attempt);
    if (!options.out_dir.empty()) {
        std::error_code ignored;  // a folder that cannot be made shows in the saves below
        std::filesystem::create_directories(options.out_dir, ignored);
        const std::string base = outputBase(options, input);
        // Both files are written first, then flushed and put in place: the
        // flushes wait on the disk, which is the time another input can use.
        PendingSave ogl, listing;
        std::vector<std::pair<std::string, PendingSave>> others;
        if (WritesFormat(options.formats, "ogl"))
            attempt(base + ".ogl", [&] { ogl = StartOglFile(model, base + ".ogl"); });
        if (WritesFormat(options.formats, "txt")) {
            attempt(base + ".txt", [&] {
                listing = StartSave(base + ".txt",
                                    [&](const ByteSink& sink) { produceListing(model, listing_threads, sink); });
            });
        }
        StartFormatFiles(model, base, options.formats, attempt, others);
        if (written) written();
        attempt(base + ".ogl", [&] { ogl.finish(); });
        attempt(base + ".txt", [&] { listing.finish(); });
        for (auto& other : others) attempt(other.first, [&] { other.second.finish(); });
    } else if (written) {
        written();
    }
    return ok;
}

unsigned ListingThreads(const ExportOptions& options, std::size_t inputs) {
    const unsigned jobs = jobCount(options);
    const auto at_once = static_cast<unsigned>(std::clamp<std::size_t>(inputs, 1, jobs));
    return std::max(1u, jobs / at_once);
}

int ForEachInput(const std::vector<std::string>& inputs, const ExportOptions& options, const ConvertFn& convert) {
    std::atomic<std::size_t> next{0};
    std::atomic<int> status{0};
    // Slots for the conversions at work: a conversion that waits on the disk
    // gives its slot to the next input.
    const std::size_t jobs = std::min<std::size_t>(jobCount(options), inputs.size());
    std::counting_semaphore<> working(static_cast<std::ptrdiff_t>(jobs));
    const auto work = [&] {
        for (;;) {
            // The slot first, then the input: inputs start in their order.
            working.acquire();
            const std::size_t i = next++;
            if (i >= inputs.size()) {
                working.release();
                return;
            }
            bool holding = true;
            const auto done = [&] {
                if (std::exchange(holding, false)) working.release();
            };
            int result = 1;
            try {
                result = convert(inputs[i], done);
            } catch (const std::exception& error) {  // out of memory, for one: the other files go on
                PrintErrorLine(inputs[i] + ": " + ErrorText(error));
            }
            done();
            int seen = status.load();
            while (result > seen && !status.compare_exchange_weak(seen, result)) {}
        }
    };
    const std::size_t workers = std::min<std::size_t>(2 * jobs, inputs.size());
    std::vector<std::thread> threads;
    try {
        for (std::size_t k = 1; k < workers; ++k) threads.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than asked for: those running share the inputs.
    }
    work();
    for (std::thread& thread : threads) thread.join();
    return status.load();
}

namespace {

std::mutex standard_error;
bool progress_shown = false;  // a progress line stands on standard error

// "\r" back to the start of the line, ESC [K clears it to its end.
constexpr char kClearLine[] = "\r\x1b[K";

void clearProgressLocked() {
    if (!progress_shown) return;
    std::fputs(kClearLine, stderr);
    progress_shown = false;
}

}  // namespace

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

std::string LocatedText(const std::string& file, int line, const std::string& text) {
    if (line == 0 && text.starts_with(file + ' ')) return text;  // "IN is a folder, ..." names it itself
    return file + ':' + (line > 0 ? std::to_string(line) + ':' : std::string()) + ' ' + text;
}

}  // namespace mesharo::cli
