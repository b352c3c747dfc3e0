// libFuzzer target for the VRML97 rewrite: any bytes either give a file that
// the importer reads without error into a model every reader can take, or one
// of the program's own errors.
//
// The model made straight from the shapes (what the window and the converter
// read) must be the one the importer makes of the rewritten text, with the
// same error, bit for bit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "layout/vrml_import.h"
#include "model/errors.h"
#include "support/model_check.h"
#include "vrml97/model_from_shapes.h"
#include "vrml97/normalize.h"

namespace {

struct Reading {
    bool failed = false;
    std::string type;
    std::string message;
    int line = 0;
    mesharo::LayoutSummary summary;
    mesharo::TModel model;
    bool rewriteFailed = false;  // the rewritten text failed in the importer
};

template <class Read>
void run(Reading& r, Read&& read) {
    try {
        read();
    } catch (const mesharo::MesharoError& e) {
        r.failed = true;
        r.type = typeid(e).name();
        r.message = e.what();
        r.line = e.line();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The shapes are collected once (NormalizeVrml writes what CollectVrmlShapes
    // gives): the walk of a scene that expands far is the slow part.
    std::vector<mesharo::MeshShape> shapes;
    try {
        shapes = mesharo::CollectVrmlShapes(bytes);
    } catch (const mesharo::MesharoError&) {
        return 0;
    }
    std::vector<mesharo::MeshShape> copy = shapes;

    Reading text_way;
    run(text_way, [&] {
        std::string text;
        text_way.summary = mesharo::WriteExporterLayout(copy, text);
        text_way.rewriteFailed = true;
        mesharo::ImportVrmlText(text_way.model, text);
        text_way.rewriteFailed = false;
    });
    if (text_way.failed && text_way.rewriteFailed) std::abort();  // the rewrite must give a file the importer takes

    Reading straight;
    run(straight, [&] { straight.summary = mesharo::ModelFromShapes(straight.model, shapes); });
    if (straight.failed != text_way.failed || straight.type != text_way.type || straight.message != text_way.message ||
        straight.line != text_way.line)
        std::abort();
    if (!straight.failed &&
        (straight.summary.parts != text_way.summary.parts || straight.summary.shapes != text_way.summary.shapes ||
         straight.summary.triangles != text_way.summary.triangles))
        std::abort();
    if (!mesharo::check::ModelDifference(straight.model, text_way.model).empty()) std::abort();
    if (!text_way.failed && !mesharo::check::ModelFault(text_way.model).empty()) std::abort();
    return 0;
}
