// libFuzzer target: imports arbitrary bytes and, when the import succeeds,
// writes the listing and the OGL file to memory. Whatever the input, the
// importer must either succeed or throw one of the program's own errors,
// and the model it leaves must be safe for every reader.
//
// The layout rule (model/layout_probe.h) must agree with what the importer
// does with the same bytes.
//
// The same bytes are also imported as a file, read in small blocks whose size
// the input chooses, so that every block edge of the file reader is reached:
// both imports must give the same model and the same error.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "export/gl_listing.h"
#include "export/ogl_writer.h"
#include "model/errors.h"
#include "model/layout_probe.h"
#include "model/vrml_import.h"
#include "same_model.h"

namespace {

void checkModel(const mesharo::TModel& model) {
    if (model.Details.size() != static_cast<std::size_t>(model.DetailCount)) std::abort();
    if (model.CurrentDetail < 0 || model.CurrentDetail > model.DetailCount) std::abort();
    for (const mesharo::TDetail& d : model.Details) {
        const auto n = static_cast<std::size_t>(d.TriangleCount);
        if (d.Normals.size() != n || d.VertexA.size() != n || d.VertexB.size() != n || d.VertexC.size() != n)
            std::abort();
        if (d.Color < 0 || d.Color > 0xFFFFFF) std::abort();
    }
}

struct Outcome {
    bool failed = false;
    std::string type;
    std::string message;
    int line = 0;
};

template <class Import>
Outcome run(Import&& import) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    mesharo::TModel model;
    const Outcome in_memory = run([&] { mesharo::ImportVrmlText(model, bytes); });
    checkModel(model);

    // Block sizes from 1 byte up, chosen by the input's length and last byte.
    writeMemoryFile(data, size);
    const std::size_t block_size = 1 + (size * 7 + (size > 0 ? data[size - 1] : 0u)) % 300;
    mesharo::TModel from_file;
    const Outcome in_blocks =
        run([&] { mesharo::ImportVrml(from_file, memoryFilePath(), block_size); });
    if (in_blocks.failed != in_memory.failed || in_blocks.type != in_memory.type ||
        in_blocks.message != in_memory.message || in_blocks.line != in_memory.line || !mesharo::fuzz::SameModel(model, from_file))
        std::abort();

    // The layout rule agrees with the importer: a file the importer refuses
    // before any part is never in the layout, and any other file the rule
    // sends elsewhere (not compressed) is one in which the importer finds no
    // part and no fault.
    const bool layout = mesharo::IsInExporterLayout(bytes);
    if (layout != mesharo::IsFileInExporterLayout(memoryFilePath())) std::abort();
    const bool refused = in_memory.type == typeid(mesharo::NotInLayoutError).name();
    const bool gzip = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
    if (refused && layout) std::abort();
    if (!layout && !gzip && !refused && (in_memory.failed || model.DetailCount != 0)) std::abort();

    // A failed import leaves a model that the window may still show and save.
    mesharo::NameDetails(model);
    std::string listing;
    mesharo::WriteListing(model, listing);
    try {
        const std::string ogl = mesharo::OglBytes(model);
        if (ogl.size() != mesharo::OglSize(model)) std::abort();
    } catch (const mesharo::MesharoError&) {
    }
    return 0;
}
