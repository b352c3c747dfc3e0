#pragma once
// Opening a model file in one step, for the window and the converter alike.
//
// A STEP file (known by its text, "ISO-10303-21;") is read through
// OpenCASCADE (step/step_reader.h), a file of a common mesh format (OBJ, STL,
// PLY, glTF, 3DS, COLLADA, OFF) through assimp (mesh/mesh_reader.h); their
// shapes become the model as a general VRML97 file's do. Every other file is
// VRML:
//
// What the file is decides who reads it (read/file_kind.h gives the whole
// rule): a file that is no model (empty, an image, another format, text
// without VRML) is refused before anything is read. A file in the exporter
// layout is read by the exact importer, exactly as ImportVrml reads it,
// errors and their lines included. Any other file is read by the normaliser in memory,
// and the model is made straight from the shapes it collects: the same model,
// bit for bit, as importing the text `--normalize` writes would give
// (vrml97/model_from_shapes.h), without writing that text. No temporary
// file, no second command. Inline nodes of such a file are read from its folder only
// (vrml97/inline_files.h).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/detail.h"
#include "vrml97/inline_files.h"
#include "vrml97/mesh_shape.h"
#include "vrml97/scene_budget.h"

namespace mesharo {

// What the reading is busy with when it reports progress.
enum class ReadStage {
    Reading,    // bytes of the file read (for a layout file, the whole import)
    Rewriting,  // the normaliser at work: done 0 of 1 at its start, 1 of 1 at its end
    Importing,  // the model made from the normaliser's shapes: 0 of 1, then 1 of 1
    Meshing,    // a STEP file's faces meshed so far, of all its faces
};

struct ReadOptions {
    // Only the exact importer, whatever the text: a file not in the layout
    // stops with its NotInLayoutError, a gzip-compressed one at once.
    bool strict = false;
    // Read Inline nodes; when false they are skipped with a warning.
    bool inlines = true;
    InlineLimits inline_limits;
    // How far the scene of a general VRML97 file may expand (--max-triangles).
    SceneLimits limits;
    // A STEP file's mesh keeps within this share of its box diagonal of the
    // surfaces (--step-deflection).
    double stepDeflection = 0.001;
    // Called on the reading thread as the work goes on; `done` never passes
    // `total`. May be empty.
    std::function<void(ReadStage stage, std::uint64_t done, std::uint64_t total)> progress;
    // Called once when the file turns out not to be in the exporter layout,
    // before the normaliser starts: the caller can say so even when the
    // normaliser then refuses the file. May be empty.
    std::function<void()> on_general;
    // Looked at before each progress report (each megabyte read, and between
    // the stages): once true, the reading stops with CancelledError. May be
    // set from another thread; may be null.
    const std::atomic<bool>* cancel = nullptr;
};

struct ReadWarning {
    std::string message;  // UTF-8, as VRML97 files are
    int line = 0;         // 1-based line of the file, 0 when none
    friend bool operator==(const ReadWarning&, const ReadWarning&) = default;
};

struct ReadOutcome {
    bool rewritten = false;                  // read by the normaliser: the file is not in the exporter layout
    std::string format;                      // "STEP", "OBJ", ... for a file of another format; empty for VRML
    std::size_t shapes = 0;                  // shapes the normaliser drew; 0 for a file read by the importer
    std::vector<ReadWarning> warnings;       // the normaliser's (skipped nodes, Inline), in the order met
    std::vector<std::string> inlined_files;  // the files Inline nodes had read, each once, in the order read
};

// Empties `model` and fills it from the file at `path`, as above, and names
// its parts (NameDetails: "Name0", "Name1", ...).
//
// Throws, and the model then holds:
//   - for a file that is no model, NotAModelError (line 0): the model is
//     empty, and nothing but the first bytes (and, for text, the lines up to
//     the answer) was read;
//   - IoError when the file cannot be opened (a folder is "PATH is a folder,
//     not a model file");
//   - for a layout file, what ImportVrml throws, with the parts read before
//     the error (layout/vrml_import.h);
//   - for any other file, IoError when it cannot be read, VrmlError (with the
//     line) when the normaliser refuses it; the model is empty then;
//   - CancelledError once `cancel` is set: for a layout file the parts read so
//     far, for another file nothing.
// The parts of a reading that throws are not named; its warnings are lost
// with it.
ReadOutcome ReadModel(TModel& model, const std::string& path, const ReadOptions& options = {});

// The same from bytes already in memory. `path` is where they came from: it
// is never opened, but its folder is where Inline nodes are read from (none
// when it is empty).
ReadOutcome ReadModelBytes(TModel& model, std::string_view bytes, const std::string& path,
                           const ReadOptions& options = {});

// Every suffix of the files ReadModel reads, with the dot, VRML's first:
// ".wrl", ".wrz", ".wrl.gz", ".x3dv", ".step", ".stp", then the mesh formats'.
const std::vector<std::string>& ModelFileSuffixes();

// The format of the file at `path` when ReadModel reads it through another
// library: "STEP" or a mesh format's name ("OBJ", ...); empty for VRML.
std::string OtherFormatOf(const std::string& path);

// The shapes ReadModel makes the model of such a file from, for whoever
// wants them rather than the model (--normalize). Throws as ReadModel does.
std::vector<MeshShape> ReadOtherShapes(const std::string& path, const std::string& format,
                                       const ReadOptions& options = {});

}  // namespace mesharo
