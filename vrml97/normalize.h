#pragma once
// The normaliser: any VRML97 file in, the same model out in the exporter
// layout that ImportVrml reads. Works on text in memory; the converter does
// the file reading and writing.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vrml97/layout_writer.h"
#include "vrml97/scene_budget.h"
#include "vrml97/scene_walk.h"
#include "vrml97/vrml_nodes.h"
#include "vrml97/vrml_parser.h"

namespace mesharo {

struct NormalizeResult {
    std::string text;  // the whole output file
    LayoutSummary summary;
};

// Parses text (unpacked first when it is gzip-compressed, as VRML97 files
// may be; a UTF-8 byte-order mark at its start is dropped), walks its scene and writes every shape with faces in the
// exporter layout. Warnings (skipped nodes, faces left out) go to warn.
// Throws VrmlError, with the line and the reason, for a file that is not
// VRML97 (VRML 1.0 included), a syntax error, a prototype instance that
// cannot be expanded, or damaged compressed data; nothing is returned then.
// Lines count in the unpacked text. A scene that expands past limits is
// refused with a VrmlError before anything is built (vrml97/scene_budget.h).
// Inline nodes are read from `inlines` (vrml97/scene_walk.h), or skipped
// with a warning without one.
NormalizeResult NormalizeVrml(std::string_view text, const VrmlWarningSink& warn = {}, const SceneLimits& limits = {},
                              InlineSource* inlines = nullptr);

// The shapes NormalizeVrml writes, with the same warnings and errors, for
// whoever wants the model rather than the text (vrml97/model_from_shapes.h).
// `parsed` is called once the text has been parsed and is needed no more: a
// caller can free a big file's text there, before the shapes are made.
// `read_to` is told how far the parse has got as it goes (ParseVrml); for a
// compressed text it points into the unpacked one.
std::vector<MeshShape> CollectVrmlShapes(std::string_view text, const VrmlWarningSink& warn = {},
                                         const SceneLimits& limits = {}, InlineSource* inlines = nullptr,
                                         const std::function<void()>& parsed = {},
                                         const VrmlReadProgress& read_to = {});

// The text of a file as the VRML reader takes it: unpacked when it is
// gzip-compressed. Throws VrmlError for damaged compressed data.
std::string UnpackedVrml(std::string bytes);

}  // namespace mesharo
