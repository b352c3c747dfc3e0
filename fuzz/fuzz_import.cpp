// libFuzzer target: imports arbitrary bytes and, when the import succeeds,
// writes the listing and the OGL file to memory. Whatever the input, the
// importer must either succeed or throw one of the program's own errors,
// and the model it leaves must be safe for every reader.
//
// The rule of what a file is (read/file_kind.h) must agree with what the
// importer does with the same bytes.
//
// The same bytes are also imported as a file, read in small blocks whose size
// the input chooses, so that every block edge of the file reader is reached:
// both imports must give the same model and the same error.
//
// The plain fast paths of the number rules must read every number they take
// as the full rules do.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <typeinfo>

#include "export/gl_listing.h"
#include "export/ogl_writer.h"
#include "layout/number_rules.h"
#include "layout/vrml_import.h"
#include "model/errors.h"
#include "read/file_kind.h"
#include "support/model_check.h"

namespace {

// The tests' own model check (tests/support/model_check.h): any fault is a find.
void checkModel(const mesharo::TModel& model) {
    if (!mesharo::check::ModelFault(model).empty()) std::abort();
}

struct Outcome {
    bool failed = false;
    std::string type;
    std::string message;
    int line = 0;
};

template <class Call>
Outcome run(Call&& import) {
    try {
        import();
    } catch (const mesharo::MesharoError& e) {
        return {true, typeid(e).name(), e.what(), e.line()};
    }
    return {};
}

// The input as a file: one memory file for the whole run, rewritten per input.
const std::string& memoryFilePath() {
    static const std::string path = [] {
        const int fd = ::memfd_create("fuzz-input.wrl", 0);
        if (fd < 0) std::abort();
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

void writeMemoryFile(const uint8_t* data, std::size_t size) {
    const std::string& path = memoryFilePath();
    const int fd = std::atoi(path.c_str() + std::strlen("/proc/self/fd/"));
    if (::ftruncate(fd, 0) != 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
}

// The importer reads rows in the exporter's form by the plain fast paths and
// everything else by the full rules: wherever a fast path takes a number, at
// the start of the input and after every blank, comma and line feed, the
// full rule must take the same text and give the same bits.
void checkPlainForms(std::string_view bytes) {
    const char* const end = bytes.data() + bytes.size();
    for (const char* p = bytes.data(); p < end; ++p) {
        if (p != bytes.data() && p[-1] != ' ' && p[-1] != ',' && p[-1] != '\n') continue;
        double plain = 0, full = 0;
        if (const char* stop = mesharo::ParsePlainDecimal(p, end, plain)) {
            const std::string_view text(p, static_cast<std::size_t>(stop - p));
            if (!mesharo::TryParseNumber(text, full) || std::memcmp(&plain, &full, sizeof plain) != 0) std::abort();
        }
        int32_t plain_integer = 0, full_integer = 0;
        if (const char* stop = mesharo::ParsePlainInteger(p, end, plain_integer)) {
            const std::string_view text(p, static_cast<std::size_t>(stop - p));
            if (!mesharo::TryParseInteger(text, full_integer) || full_integer != plain_integer) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkPlainForms(bytes);
    mesharo::TModel model;
    const Outcome in_memory = run([&] { mesharo::ImportVrmlText(model, bytes); });
    checkModel(model);

    // Block sizes from 1 byte up, chosen by the input's length and last byte.
    writeMemoryFile(data, size);
    const std::size_t block_size = 1 + (size * 7 + (size > 0 ? data[size - 1] : 0u)) % 300;
    mesharo::TModel from_file;
    const Outcome in_blocks = run([&] { mesharo::ImportVrml(from_file, memoryFilePath(), block_size); });
    if (in_blocks.failed != in_memory.failed || in_blocks.type != in_memory.type ||
        in_blocks.message != in_memory.message || in_blocks.line != in_memory.line ||
        !mesharo::check::ModelDifference(model, from_file).empty())
        std::abort();

    // The rule of what a file is agrees with the importer: the same answer
    // on bytes and on a file, and a file the importer refuses before any
    // part is never in the layout. (Text the rule sends elsewhere may still
    // give the importer parts: a material block written in another way than
    // the exporter's, whose values the importer would cut at wrong columns.)
    const mesharo::FileKind kind = mesharo::WhatBytesAre(bytes);
    if (kind != mesharo::WhatFileIs(memoryFilePath())) std::abort();
    const bool refused = in_memory.type == typeid(mesharo::NotInLayoutError).name();
    if (refused && kind == mesharo::FileKind::ExporterLayout) std::abort();

    // A failed import leaves a model that the window may still show and save.
    mesharo::NameDetails(model);
    std::string listing;
    mesharo::WriteListing(model, listing);
    try {
        const std::string ogl = mesharo::OglBytes(model);
        if (ogl.size() != mesharo::OglSize(model)) std::abort();
    } catch (const mesharo::MesharoError&) {}
    return 0;
}
