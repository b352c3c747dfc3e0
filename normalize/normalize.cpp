/*
 * Turns VRML text, plain or gzip-compressed, into exporter layout text with its summary.
 */
#include "normalize/normalize.h"

#include "normalize/gzip_inflate.h"
#include "normalize/scene_walk.h"
#include "normalize/vrml_parser.h"

namespace mesharo {

NormalizeResult NormalizeVrml(std::string_view text, const VrmlWarningSink& warn, const SceneLimits& limits) {
    // Declared outside the if because text becomes a view into it, which must stay valid while
    // ParseVrml reads.
    std::string unpacked;
    if (IsGzip(text)) {
        unpacked = Gunzip(text);
        text = unpacked;
    }
    VrmlScene scene = ParseVrml(text, warn, limits);
    std::vector<MeshShape> shapes = CollectShapes(scene, warn, limits);
    NormalizeResult result;
    result.summary = WriteExporterLayout(shapes, result.text);
    return result;
}

}  // namespace mesharo
