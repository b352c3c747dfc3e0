#include "normalize/read_model.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <memory>
#include <utility>

#include "model/errors.h"
#include "normalize/gzip_inflate.h"
#include "io/file_io.h"
#include "model/file_kind.h"
#include "model/layout_messages.h"
#include "model/vrml_import.h"
#include "normalize/model_from_shapes.h"
#include "normalize/normalize.h"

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
// the text once it is parsed.
ReadOutcome rewrite(TModel& model, std::string_view text, const std::function<void()>& release,
                    const std::string& path, const ReadOptions& options, const Reporter& report) {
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
        text, [&outcome](const std::string& message, int line) { outcome.warnings.push_back({message, line}); },
        options.limits, inlines.get(), [&] {
            release();
            UnpackedText().swap(unpacked);
        });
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

// Which reader takes a file of this kind (model/file_kind.h): true for the
// exact importer, false for the VRML97 reader; a kind neither reads is
// refused here. Readers of other formats take over their kinds here, before
// the refusal.
bool readsExactly(FileKind kind, const ReadOptions& options) {
    RefuseUnreadable(kind);
    if (!options.strict) return kind == FileKind::ExporterLayout;
    // The exact importer only: a compressed file is no text it could read.
    if (kind == FileKind::Gzip) throw NotInLayoutError(CompressedFileText());
    return true;
}

}  // namespace

ReadOutcome ReadModel(TModel& model, const std::string& path, const ReadOptions& options) {
    emptyModel(model);
    const Reporter report(options);
    const auto reading = [&report](std::uint64_t done, std::uint64_t total) { report(ReadStage::Reading, done, total); };
    if (readsExactly(WhatFileIs(path), options)) {
        ImportVrml(model, path, reading);
        return {};
    }
    if (options.on_general) options.on_general();
    // The file is read in place, never copied: the parser reads it through
    // the file cache (a compressed one is unpacked from there).
    FileBytes bytes(path);
    reading(bytes.view().size(), bytes.view().size());
    return rewrite(model, bytes.view(), [&bytes] { bytes.release(); }, path, options, report);
}

ReadOutcome ReadModelBytes(TModel& model, std::string_view bytes, const std::string& path, const ReadOptions& options) {
    emptyModel(model);
    const Reporter report(options);
    report(ReadStage::Reading, bytes.size(), bytes.size());
    if (readsExactly(WhatBytesAre(bytes), options)) {
        ImportVrmlText(model, bytes);
        return {};
    }
    if (options.on_general) options.on_general();
    return rewrite(model, bytes, [] {}, path, options, report);
}

}  // namespace mesharo
