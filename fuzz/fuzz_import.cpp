// libFuzzer target: imports arbitrary bytes and, when the import succeeds,
// writes the listing and the OGL file to memory. Whatever the input, the
// importer must either succeed or throw one of the program's own errors,
// and the model it leaves must be safe for every reader.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "export/gl_listing.h"
#include "export/ogl_writer.h"
#include "model/errors.h"
#include "model/vrml_import.h"

namespace {

void checkModel(const mesharo::TModel& model) {
    if (model.Details.size() != static_cast<std::size_t>(model.DetailCount)) std::abort();
    for (const mesharo::TDetail& d : model.Details) {
        const auto n = static_cast<std::size_t>(d.TriangleCount);
        if (d.Normals.size() != n || d.VertexA.size() != n || d.VertexB.size() != n || d.VertexC.size() != n)
            std::abort();
        if (d.Color < 0 || d.Color > 0xFFFFFF) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    mesharo::TModel model;
    bool ok = true;
    try {
        mesharo::ImportVrmlText(model, std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const mesharo::MesharoError&) {
        ok = false;
    }
    checkModel(model);
    // A failed import leaves a model that the window may still show and save.
    mesharo::NameDetails(model);
    std::string listing;
    mesharo::WriteListing(model, listing);
    try {
        const std::string bytes = mesharo::OglBytes(model);
        if (bytes.size() != mesharo::OglSize(model)) std::abort();
    } catch (const mesharo::MesharoError&) {
    }
    (void)ok;
    return 0;
}
