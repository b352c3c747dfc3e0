// libFuzzer target for the VRML97 rewrite: any bytes either give a file that
// the importer reads without error, or one of the program's own errors.
//
// The model made straight from the shapes (what the window and the converter
// read) must be the one the importer makes of the rewritten text, with the
// same warnings and the same error, bit for bit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "model/errors.h"
#include "model/vrml_import.h"
#include "normalize/model_from_shapes.h"
#include "normalize/normalize.h"
#include "same_model.h"

namespace {

struct Reading {
    bool failed = false;
    std::string type;
    std::string message;
    int line = 0;
    std::vector<std::pair<std::string, int>> warnings;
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
    auto sink = [](Reading& r) {
        return [&r](const std::string& message, int line) { r.warnings.emplace_back(message, line); };
    };

    Reading text_way;
    run(text_way, [&] {
        const mesharo::NormalizeResult result = mesharo::NormalizeVrml(bytes, sink(text_way));
        text_way.summary = result.summary;
        text_way.rewriteFailed = true;
        mesharo::ImportVrmlText(text_way.model, result.text);
        text_way.rewriteFailed = false;
    });
    if (text_way.failed && text_way.rewriteFailed) std::abort();  // the rewrite must give a file the importer takes

    Reading straight;
    run(straight, [&] {
        std::vector<mesharo::MeshShape> shapes = mesharo::CollectVrmlShapes(bytes, sink(straight));
        straight.summary = mesharo::ModelFromShapes(straight.model, shapes);
    });
    if (straight.failed != text_way.failed || straight.type != text_way.type || straight.message != text_way.message ||
        straight.line != text_way.line || straight.warnings != text_way.warnings)
        std::abort();
    if (!straight.failed &&
        (straight.summary.parts != text_way.summary.parts || straight.summary.shapes != text_way.summary.shapes ||
         straight.summary.triangles != text_way.summary.triangles))
        std::abort();
    if (!mesharo::fuzz::SameModel(straight.model, text_way.model)) std::abort();
    return 0;
}
