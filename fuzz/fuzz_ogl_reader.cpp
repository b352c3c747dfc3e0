// libFuzzer target: reads arbitrary bytes as an OGL file. A refused file
// leaves no model and names a place inside the input; an accepted one holds
// exactly what Mesharo's writer would write: writing the read model again
// gives the input, filler bytes aside.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define MESHARO_OGL_IMPLEMENTATION
#include "mesharo/ogl_reader.h"

#include "export/ogl_writer.h"
#include "model/codepage.h"
#include "model/detail.h"

namespace {

mesharo::TRGBA colorOf(const double* c) { return {c[0], c[1], c[2], 1.0}; }

mesharo::TModel modelOf(const mesharo_ogl_model& read) {
    mesharo::TModel model;
    for (std::size_t k = 0; k < read.part_count; ++k) {
        const mesharo_ogl_part& p = read.parts[k];
        mesharo::TDetail part;
        part.Name = mesharo::DecodeWindows1251(std::string_view(p.name, p.name_length));
        part.Diffuse = {colorOf(p.material.diffuse)};
        part.Specular = {colorOf(p.material.specular)};
        part.Emission = {colorOf(p.material.emission)};
        part.Ambient = {colorOf(p.material.ambient)};
        part.Shininess = {p.material.shininess};
        part.Transparency = {p.material.transparency};
        for (std::size_t t = 0; t < p.triangle_count; ++t) {
            const double* d = p.stored + t * MESHARO_OGL_DOUBLES_PER_TRIANGLE;
            part.Normals.push_back({d[0], d[1], d[2]});
            part.VertexA.push_back({d[3], d[4], d[5]});
            part.VertexB.push_back({d[6], d[7], d[8]});
            part.VertexC.push_back({d[9], d[10], d[11]});
            // The floats the reader made for drawing must be there too.
            const float* f = p.vertices + t * MESHARO_OGL_FLOATS_PER_TRIANGLE;
            if (std::memcmp(f, f + 6, 3 * sizeof(float)) != 0 || std::memcmp(f, f + 12, 3 * sizeof(float)) != 0)
                std::abort();
        }
        part.TriangleCount = static_cast<int32_t>(p.triangle_count);
        char utf8[8];
        const std::size_t needed = mesharo_ogl_name_utf8(p.name, p.name_length, utf8, sizeof utf8);
        if (needed < p.name_length || needed > 3 * p.name_length) std::abort();
        model.Details.push_back(std::move(part));
    }
    model.DetailCount = static_cast<int32_t>(model.Details.size());
    return model;
}

// The input with its filler bytes zeroed, as the writer leaves them.
std::string withoutFiller(const std::uint8_t* data, std::size_t size, const mesharo_ogl_model& read) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::size_t at = 5 + 2 * read.part_count;
    for (std::size_t k = 0; k < read.part_count; ++k) at += read.parts[k].name_length;
    for (std::size_t k = 0; k < read.part_count; ++k) {
        for (int slot = 0; slot < 14; ++slot, at += 10) {
            const std::size_t value = slot < 12 ? 8 : 4;
            std::memset(&bytes[at + value], 0, 10 - value);
        }
    }
    at += 4 * read.part_count;
    for (; at < size; at += 10) std::memset(&bytes[at + 8], 0, 2);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact copy, so that a read past the end is seen even for the empty input.
    std::vector<std::uint8_t> exact(data, data + size);
    mesharo_ogl_model model;
    std::size_t offset = 0;
    const int code = mesharo_ogl_read(exact.data(), exact.size(), MESHARO_OGL_KEEP_DOUBLES, &model, &offset);
    if (code != MESHARO_OGL_OK) {
        if (model.parts != nullptr || model.part_count != 0 || model.memory != nullptr) std::abort();
        if (offset > size || mesharo_ogl_error_text(code)[0] == 0) std::abort();
        return 0;
    }
    // Names are held as UTF-8 and written in Windows-1251: the one byte that
    // code page leaves unassigned (0x98) comes back as no byte, so a name
    // holding it is no file Mesharo writes.
    bool writable = true;
    for (std::size_t k = 0; k < model.part_count; ++k)
        if (std::memchr(model.parts[k].name, 0x98, model.parts[k].name_length) != nullptr) writable = false;
    if (writable && mesharo::OglBytes(modelOf(model)) != withoutFiller(data, size, model)) std::abort();
    mesharo_ogl_free(&model);
    return 0;
}
