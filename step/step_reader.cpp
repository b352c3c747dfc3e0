/*
 * Recognises STEP text by its opening characters and passes it to a reader looked up by name in a
 * separate module, so nothing here uses OpenCASCADE directly.
 */
#include "step/step_reader.h"

#include <cctype>

#include "io/reader_module.h"
#include "model/codepage.h"
#include "model/errors.h"

namespace mesharo {

bool IsStepText(std::string_view bytes) {
    bytes = WithoutByteOrderMark(bytes);
    while (!bytes.empty() && std::isspace(static_cast<unsigned char>(bytes.front())) != 0) bytes.remove_prefix(1);
    // Shorter input, even empty, just compares unequal: substr clamps the length.
    return bytes.substr(0, 13) == "ISO-10303-21;";
}

std::vector<MeshShape> ReadStepShapes(std::string_view text, const StepReadOptions& options) {
    using Read = void (*)(std::string_view, const StepReadOptions&, std::vector<MeshShape>&);
    std::string why;
    // The cast is unchecked, so Read must match the extern "C" function's parameters exactly.
    const auto read = reinterpret_cast<Read>(ReaderModuleSymbol("mesharo-step.so", "mesharo_read_step_shapes", why));
    if (read == nullptr) throw FormatReadError("the STEP file cannot be read: " + why);
    std::vector<MeshShape> shapes;
    read(text, options, shapes);
    return shapes;
}

}  // namespace mesharo
