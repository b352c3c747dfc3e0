#include "read/read_model.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/file_io.h"
#include "layout/layout_messages.h"
#include "layout/vrml_import.h"
#include "mesh/mesh_reader.h"
#include "model/errors.h"
#include "read/file_kind.h"
#include "step/step_reader.h"
#include "vrml97/gzip_inflate.h"
#include "vrml97/model_from_shapes.h"
#include "vrml97/normalize.h"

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

// The normaliser's reading of text that is not in the layout. `release` frees
// the text once it is parsed; `read_to` is told how far the parse has got.
ReadOutcome rewrite(TModel& model, std::string_view text, const std::function<void()>& release,
                    const VrmlReadProgress& read_to, const std::string& path, const ReadOptions& options,
                    const Reporter& report) {
    ReadOutcome outcome;
    outcome.rewritten = true;
    // A compressed file is unpacked here, and its text is what the normaliser
    // reads (and unpacks once more if that is compressed too).
    UnpackedText unpacked;
    if (IsGzip(text)) {
        unpacked = GunzipText(text);
        release();
        text = std::string_view(unpacked.data(), unpacked.size());
    }
    std::unique_ptr<InlineFiles> inlines;
    if (options.inlines && !path.empty())
        inlines = std::make_unique<InlineFiles>(path, text.size(), options.inline_limits, options.limits);
    report(ReadStage::Rewriting, 0, 1);
    std::vector<MeshShape> shapes = CollectVrmlShapes(
        text,
        [&outcome](const std::string& message, int line) {
            outcome.warnings.push_back({message, line});
        },
        options.limits, inlines.get(),
        [&] {
            release();
            UnpackedText().swap(unpacked);
        },
        read_to);
    if (inlines) {
        for (const std::filesystem::path& file : inlines->FilesRead()) outcome.inlined_files.push_back(file.string());
    }
    inlines.reset();  // the inlined scenes are drawn: free them before the model is made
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

// The first bytes otherFormat looks at.
constexpr std::size_t kHeadBytes = 512;

// The format of a file of this kind (read/file_kind.h) that a reader of
// another format takes over: "STEP", a mesh format's name, or empty when the
// kind is VRML's or refused. A STEP file, a GLB and a binary STL are known by
// their bytes; a mesh format's text or other binary by its first bytes or
// its name, but never a file that is VRML by its own (a #VRML header, the
// exporter layout, gzip).
std::string otherFormat(FileKind kind, const std::string& path, std::string_view head, const ReadOptions& options) {
    if (options.strict) return {};
    switch (kind) {
        case FileKind::Step:
            return "STEP";
        case FileKind::GltfBinary:
            return "glTF";
        case FileKind::BinaryStl:
            return "STL";
        case FileKind::NoVrmlText:
            if (IsStepText(head)) return "STEP";  // after a byte-order mark or blank lines
            return MeshFormatOf(path, head);
        case FileKind::Binary:
            return MeshFormatOf(path, head);
        default:
            return {};
    }
}

// The shapes of a file of another format, read through its library, from
// `bytes`, the file's content, or else from `file`, the file at `path`
// already open: mapped, unless the mesh reader reads it by its name.
std::vector<MeshShape> otherShapes(const std::string& format, const std::string& path, std::string_view bytes,
                                   InputFile* file, const ReadOptions& options, const Reporter& report) {
    std::optional<FileBytes> mapped;
    const auto map = [&] {
        if (!bytes.empty() || file == nullptr) return;
        mapped.emplace(*file);
        bytes = mapped->view();
    };
    if (format == "STEP") {
        // Its bytes come in a moment; the parse and the mesh take the time,
        // and the mesh reports it.
        report(ReadStage::Reading, 0, 1);
        map();
        StepReadOptions step;
        step.relativeDeflection = options.stepDeflection;
        step.maxTriangles = options.limits.maxTriangles;
        step.progress = [&report](std::uint64_t done, std::uint64_t total) { report(ReadStage::Meshing, done, total); };
        return ReadStepShapes(bytes, step);
    }
    report(ReadStage::Reading, 0, 1);
    if (MeshReadsBytes(path, format)) map();
    MeshReadOptions mesh;
    mesh.maxTriangles = options.limits.maxTriangles;
    std::vector<MeshShape> shapes = ReadMeshShapes(path, bytes, format, mesh);
    report(ReadStage::Reading, 1, 1);
    return shapes;
}

ReadOutcome readOther(TModel& model, const std::string& format, const std::string& path, std::string_view bytes,
                      InputFile* file, const ReadOptions& options, const Reporter& report) {
    ReadOutcome outcome;
    outcome.format = format;
    std::vector<MeshShape> shapes = otherShapes(format, path, bytes, file, options, report);
    report(ReadStage::Importing, 0, 1);
    outcome.shapes = ModelFromShapes(model, shapes).shapes;
    report(ReadStage::Importing, 1, 1);
    return outcome;
}

// Which reader takes a file of this kind (read/file_kind.h): true for the
// exact importer, false for the VRML97 reader; a kind neither reads is
// refused here. Readers of other formats have taken over their kinds before
// (otherFormat).
bool readsExactly(FileKind kind, const ReadOptions& options) {
    RefuseUnreadable(kind);
    if (!options.strict) return kind == FileKind::ExporterLayout;
    // The exact importer only: a compressed file is no text it could read.
    if (kind == FileKind::Gzip) throw NotInLayoutError(CompressedFileText());
    return true;
}

ReadOutcome readFile(TModel& model, const std::string& path, const ReadOptions& options) {
    emptyModel(model);
    const Reporter report(options);
    const auto reading = [&report](std::uint64_t done, std::uint64_t total) {
        report(ReadStage::Reading, done, total);
    };
    // The file is opened once: what it is, and then its reader, read it
    // from there.
    InputFile file(path);
    std::string head;
    const FileKind kind = WhatFileIs(file, &head);
    head.resize(std::min(head.size(), kHeadBytes));
    if (const std::string format = otherFormat(kind, path, head, options); !format.empty())
        return readOther(model, format, path, {}, &file, options, report);
    if (readsExactly(kind, options)) {
        ImportVrml(model, file, reading);
        return {};
    }
    if (options.on_general) options.on_general();
    // The file is read in place, never copied: the parser reads it through
    // the file cache (a compressed one is unpacked from there).
    FileBytes bytes(file);
    reading(bytes.view().size(), bytes.view().size());
    // What the parser has read of the mapped file leaves this process's
    // memory as it goes: a big model need not hold its file and its scene at
    // once. Compressed text is unpacked elsewhere, and not told here.
    const auto read_to = [&bytes](const char* at) { bytes.dropBefore(at); };
    return rewrite(
        model, bytes.view(), [&bytes] { bytes.release(); }, read_to, path, options, report);
}

ReadOutcome readBytes(TModel& model, std::string_view bytes, const std::string& path, const ReadOptions& options) {
    emptyModel(model);
    const Reporter report(options);
    report(ReadStage::Reading, bytes.size(), bytes.size());
    const FileKind kind = WhatBytesAre(bytes);
    if (const std::string format = otherFormat(kind, path, bytes.substr(0, kHeadBytes), options); !format.empty())
        return readOther(model, format, path, bytes, nullptr, options, report);
    if (readsExactly(kind, options)) {
        ImportVrmlText(model, bytes);
        return {};
    }
    if (options.on_general) options.on_general();
    return rewrite(
        model, bytes, [] {}, {}, path, options, report);
}

}  // namespace

// A model read whole has its parts named; one whose reading failed keeps
// what it had, unnamed.
ReadOutcome ReadModel(TModel& model, const std::string& path, const ReadOptions& options) {
    ReadOutcome outcome = readFile(model, path, options);
    NameDetails(model);
    return outcome;
}

ReadOutcome ReadModelBytes(TModel& model, std::string_view bytes, const std::string& path, const ReadOptions& options) {
    ReadOutcome outcome = readBytes(model, bytes, path, options);
    NameDetails(model);
    return outcome;
}

const std::vector<std::string>& ModelFileSuffixes() {
    static const std::vector<std::string> suffixes = [] {
        std::vector<std::string> list = {".wrl", ".wrz", ".wrl.gz", ".x3dv", ".step", ".stp"};
        list.insert(list.end(), MeshSuffixes().begin(), MeshSuffixes().end());
        return list;
    }();
    return suffixes;
}

std::string OtherFormatOf(const std::string& path) {
    InputFile file(path);
    std::string head;
    const FileKind kind = WhatFileIs(file, &head);
    head.resize(std::min(head.size(), kHeadBytes));
    return otherFormat(kind, path, head, {});
}

std::vector<MeshShape> ReadOtherShapes(const std::string& path, const std::string& format, const ReadOptions& options) {
    InputFile file(path);
    return otherShapes(format, path, {}, &file, options, Reporter(options));
}

}  // namespace mesharo
