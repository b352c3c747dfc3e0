/*
 * Turns VRML text, compressed or not, into shapes, and from there into exporter layout text if
 * wanted. CollectVrmlShapes unpacks, parses and walks the scene in that order; NormalizeVrml adds
 * the writing.
 */
#include "vrml97/normalize.h"

#include "vrml97/gzip_inflate.h"
#include "vrml97/scene_walk.h"
#include "vrml97/vrml_parser.h"

namespace mesharo {

std::string UnpackedVrml(std::string bytes) { return IsGzip(bytes) ? Gunzip(bytes) : std::move(bytes); }

std::vector<MeshShape> CollectVrmlShapes(std::string_view text, const VrmlWarningSink& warn, const SceneLimits& limits,
                                         InlineSource* inlines, const std::function<void()>& parsed,
                                         const VrmlReadProgress& read_to) {
    VrmlScene scene;
    {
        // The block frees the unpacked buffer once the parse returns, before the shapes take
        // memory. Until then text is a view into it, so the two must share this scope.
        UnpackedText unpacked;
        if (IsGzip(text)) {
            unpacked = GunzipText(text);
            text = std::string_view(unpacked.data(), unpacked.size());
        }
        scene = ParseVrml(text, warn, limits, 0, read_to);  // which drops a byte-order mark
    }
    if (inlines) inlines->holdNumbers(scene.numbers);
    if (parsed) parsed();
    return CollectShapes(scene, warn, limits, inlines);
}

NormalizeResult NormalizeVrml(std::string_view text, const VrmlWarningSink& warn, const SceneLimits& limits,
                              InlineSource* inlines) {
    const std::vector<MeshShape> shapes = CollectVrmlShapes(text, warn, limits, inlines);
    NormalizeResult result;
    result.summary = WriteExporterLayout(shapes, result.text);
    return result;
}

}  // namespace mesharo
