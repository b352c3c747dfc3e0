#pragma once
// The model as glTF 2.0: one node per part (named by the part's Name, its
// DefName in the node's extras), each with one mesh of one indexed triangle
// primitive and one material of its own. docs/gltf.md gives every rule: the
// material values, the units, the names and the precision.
//
// Positions are floats relative to the middle of their part's box, and that
// middle is the node's translation, a double in the JSON: a part far from the
// origin keeps the precision of its own size.

#include <string>
#include <string_view>

#include "io/file_io.h"
#include "model/detail.h"

namespace mesharo {

struct GltfOptions {
    double scale = 1.0;                         // multiplies every position
    std::string generator = "mesharo-convert";  // asset.generator
};

// The JSON document and the bytes of its one buffer.
struct GltfDocument {
    std::string json;
    std::string bin;  // empty for a model without a triangle (then there is no buffer)
};

// `bin_uri` is the buffer's uri (a .gltf beside its .bin), or empty for the
// buffer of a GLB file. Throws MesharoError for a part that glTF cannot hold
// (a position that is not finite, or that no float can hold at this scale).
GltfDocument MakeGltf(const TModel& model, const GltfOptions& options, std::string_view bin_uri = {});

// The GLB container of a document made with an empty bin_uri: the header,
// the JSON chunk (padded with spaces) and the BIN chunk.
std::string GlbBytes(const GltfDocument& document);

// The path of the .bin beside a .gltf: ".gltf" replaced by ".bin", or ".bin"
// added when the path does not end in ".gltf".
std::string GltfBinPath(const std::string& gltf_path);

// A relative URI reference naming the file `name` (UTF-8): every byte other
// than letters, digits and "-._~" as %XX.
std::string FileUri(std::string_view name);

// The .gltf at `gltf_path` and its .bin (GltfBinPath) of a document made
// with an empty bin_uri, passed to `sink`: the .bin first (none for a model
// without a triangle), then the JSON, which names the .bin as its buffer's
// uri. The bytes are those MakeGltf gives with that uri; the parts are not
// welded again, so one document serves a GLB file and a .gltf both.
void PutGltfFiles(const GltfDocument& glb_document, const std::string& gltf_path, const FileSink& sink);

// Save the GLB file, or the .gltf and its .bin, through SaveFile: an existing
// file is replaced only by a complete new one. Throw MesharoError as MakeGltf
// does, before anything is written, and IoError for a failed save.
void WriteGlbFile(const TModel& model, const std::string& path, const GltfOptions& options);
void WriteGltfFiles(const TModel& model, const std::string& path, const GltfOptions& options);

}  // namespace mesharo
