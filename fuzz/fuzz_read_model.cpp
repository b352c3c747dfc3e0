// libFuzzer target for the one-step reading (read/read_model.h), as the
// window and the converter read a file: any bytes give a model every reader
// can take, or one of the program's own errors, whose text is UTF-8 whatever
// the bytes were (the converter prints it and the window shows it as it
// is). scripts/fuzz runs it with a
// memory limit and a timeout per input, so a file that takes too much of
// either is a finding too; its seeds are the files that once did
// (tests/hostile/reproducers.h).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/codepage.h"
#include "model/errors.h"
#include "read/read_model.h"
#include "support/model_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    mesharo::TModel model;
    try {
        mesharo::ReadModelBytes(model, bytes, "");
    } catch (const mesharo::MesharoError& error) {
        if (!mesharo::IsUtf8(error.what())) std::abort();
        return 0;
    }
    if (!mesharo::check::ModelFault(model).empty()) std::abort();
    return 0;
}
