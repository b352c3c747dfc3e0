// libFuzzer target for the VRML97 rewrite: any bytes either give a file that
// the importer reads without error into a model every reader can take, or one
// of the program's own errors.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/errors.h"
#include "model/vrml_import.h"
#include "normalize/normalize.h"
#include "support/model_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    mesharo::NormalizeResult result;
    try {
        result = mesharo::NormalizeVrml(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const mesharo::MesharoError&) {
        return 0;
    }
    mesharo::TModel model;
    try {
        mesharo::ImportVrmlText(model, result.text);
    } catch (const mesharo::MesharoError&) {
        std::abort();  // the rewrite must always give a file the importer takes
    }
    if (!mesharo::check::ModelFault(model).empty()) std::abort();
    return 0;
}
