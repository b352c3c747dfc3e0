#include "normalize/read_model.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <memory>
#include <utility>

#include "model/errors.h"
#include "model/huge_pages.h"
#include "normalize/gzip_inflate.h"
#include "io/file_io.h"
#include "model/layout_probe.h"
#include "model/vrml_import.h"
#include "normalize/model_from_shapes.h"
#include "normalize/normalize.h"
#include "mesh/mesh_reader.h"
#include "step/step_reader.h"

namespace mesharo {
namespace {

// Progress, with the cancel flag looked at first.
class Reporter {
public:
    explicit Reporter(const ReadOptions& options) : options_(options) {}

    void operator()(ReadStage stage, std::uint64_t done, std::uint64_t total) const {
        if (options_.cancel != nullptr && options_.cancel->load(std::memory_order_relaxed)) throw CancelledError();
        if (options_.progress) options_.progress(stage, std::min(done, total), total);
    }

private:
    const ReadOptions& options_;
};

void emptyModel(TModel& model) {
    model.Details.clear();
    model.DetailCount = 0;
    model.CurrentDetail = 0;
}

// The text of a general file. Held only until it is parsed; in memory that
// comes as huge pages and is not zero-filled first, since the file's bytes
// fill it next (the fresh pages of a big file's text cost more than reading it).
using TextBuffer = std::vector<char, TBigAllocator<char>>;

// The normaliser's reading of text that is not in the layout. `release` frees
// the text once it is parsed.
ReadOutcome rewrite(TModel& model, std::string_view text, const std::function<void()>& release,
                    const std::string& path, const ReadOptions& options, const Reporter& report) {
    ReadOutcome outcome;
    outcome.rewritten = true;
    // A compressed file is unpacked here, and its text is what the normaliser
    // reads (and unpacks once more if that is compressed too).
    std::string unpacked;
    if (IsGzip(text)) {
        unpacked = Gunzip(text);
        release();
        text = unpacked;
    }
    std::unique_ptr<InlineFiles> inlines;
    if (options.inlines && !path.empty()) inlines = std::make_unique<InlineFiles>(path, text.size(), options.inline_limits);
    report(ReadStage::Rewriting, 0, 1);
    std::vector<MeshShape> shapes = CollectVrmlShapes(
        text, [&outcome](const std::string& message, int line) { outcome.warnings.push_back({message, line}); },
        options.limits, inlines.get(), [&] {
            release();
            std::string().swap(unpacked);
        });
    report(ReadStage::Rewriting, 1, 1);
    report(ReadStage::Importing, 0, 1);
    try {
        outcome.shapes = ModelFromShapes(model, shapes).shapes;
    } catch (...) {
        emptyModel(model);  // the rewritten text is ours: its lines would mean nothing to the user
        throw;
    }
    report(ReadStage::Importing, 1, 1);
    return outcome;
}

// The first bytes of a file, enough to tell its format; empty when it cannot
// be read (the reading proper then says why).
std::string fileHead(const std::string& path) {
    // Only a regular file: opening a FIFO would wait for its writer, and a
    // device or a folder is the reading proper's to refuse.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return {};
    std::string head(512, '\0');
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return {};
    head.resize(std::fread(head.data(), 1, head.size(), file));
    std::fclose(file);
    return head;
}

// The format of a file the VRML reader does not read: "STEP", a mesh
// format's name, or empty for VRML.
std::string otherFormat(const std::string& path, std::string_view head, const ReadOptions& options) {
    if (options.strict) return {};
    if (IsStepText(head)) return "STEP";
    return MeshFormatOf(path, head);
}

// The shapes of a file of another format, read through its library;
// `bytes` is the file's content, or empty when the reader is to read the file
// at `path` itself.
std::vector<MeshShape> otherShapes(const std::string& format, const std::string& path, std::string_view bytes,
                                   const ReadOptions& options, const Reporter& report) {
    if (format == "STEP") {
        // Its bytes come in a moment; the parse and the mesh take the time,
        // and the mesh reports it.
        report(ReadStage::Reading, 0, 1);
        std::string text;
        if (bytes.empty()) {
            text = ReadWholeFile(path);
            bytes = text;
        }
        StepReadOptions step;
        step.relativeDeflection = options.stepDeflection;
        step.maxTriangles = options.limits.maxTriangles;
        step.progress = [&report](std::uint64_t done, std::uint64_t total) { report(ReadStage::Meshing, done, total); };
        return ReadStepShapes(bytes, step);
    }
    report(ReadStage::Reading, 0, 1);
    MeshReadOptions mesh;
    mesh.maxTriangles = options.limits.maxTriangles;
    std::vector<MeshShape> shapes = ReadMeshShapes(path, bytes, format, mesh);
    report(ReadStage::Reading, 1, 1);
    return shapes;
}

ReadOutcome readOther(TModel& model, const std::string& format, const std::string& path, std::string_view bytes,
                      const ReadOptions& options, const Reporter& report) {
    ReadOutcome outcome;
    outcome.format = format;
    std::vector<MeshShape> shapes = otherShapes(format, path, bytes, options, report);
    report(ReadStage::Importing, 0, 1);
    outcome.shapes = ModelFromShapes(model, shapes).shapes;
    report(ReadStage::Importing, 1, 1);
    return outcome;
}

}  // namespace

ReadOutcome ReadModel(TModel& model, const std::string& path, const ReadOptions& options) {
    emptyModel(model);
    const Reporter report(options);
    const auto reading = [&report](std::uint64_t done, std::uint64_t total) { report(ReadStage::Reading, done, total); };
    if (const std::string format = otherFormat(path, fileHead(path), options); !format.empty())
        return readOther(model, format, path, {}, options, report);
    if (options.strict || IsFileInExporterLayout(path)) {
        ImportVrml(model, path, reading);
        return {};
    }
    if (options.on_general) options.on_general();
    TextBuffer text = ReadWholeFileInto<TextBuffer>(path, reading);
    return rewrite(model, std::string_view(text.data(), text.size()), [&text] { TextBuffer().swap(text); }, path,
                   options, report);
}

const std::vector<std::string>& ModelFileSuffixes() {
    static const std::vector<std::string> suffixes = [] {
        std::vector<std::string> list = {".wrl", ".wrz", ".wrl.gz", ".x3dv", ".step", ".stp"};
        list.insert(list.end(), MeshSuffixes().begin(), MeshSuffixes().end());
        return list;
    }();
    return suffixes;
}

std::string OtherFormatOf(const std::string& path) { return otherFormat(path, fileHead(path), {}); }

std::vector<MeshShape> ReadOtherShapes(const std::string& path, const std::string& format, const ReadOptions& options) {
    return otherShapes(format, path, {}, options, Reporter(options));
}

ReadOutcome ReadModelBytes(TModel& model, std::string_view bytes, const std::string& path, const ReadOptions& options) {
    emptyModel(model);
    const Reporter report(options);
    report(ReadStage::Reading, bytes.size(), bytes.size());
    if (const std::string format = otherFormat(path, bytes.substr(0, 512), options); !format.empty() && !bytes.empty())
        return readOther(model, format, path, bytes, options, report);
    if (options.strict || IsInExporterLayout(bytes)) {
        ImportVrmlText(model, bytes);
        return {};
    }
    if (options.on_general) options.on_general();
    return rewrite(model, bytes, [] {}, path, options, report);
}

}  // namespace mesharo
