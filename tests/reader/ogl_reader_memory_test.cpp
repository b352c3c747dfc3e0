// What the reader asks of the allocator: one block, bounded by the file's own
// size, and nothing for a file it refuses. The implementation is built here,
// static to this file, with a counting allocator.
#include <cstddef>
#include <cstdlib>

namespace {
size_t allocations = 0;
size_t largest = 0;
void* countedMalloc(size_t size) {
    ++allocations;
    if (size > largest) largest = size;
    return std::malloc(size);
}
}  // namespace

#define MESHARO_OGL_STATIC
#define MESHARO_OGL_MALLOC(size) countedMalloc(size)
#define MESHARO_OGL_FREE(pointer) std::free(pointer)
#define MESHARO_OGL_IMPLEMENTATION
#include "mesharo/ogl_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "export/ogl_writer.h"
#include "reader_test_support.h"

using namespace readertest;

TEST(OglReaderMemory, OneBlockBoundedByTheFile) {
    struct Case {
        size_t parts, triangles, name_length;
    };
    const Case cases[] = {{1, 0, 0}, {1, 1, 0}, {200, 0, 0}, {3, 5000, 40}, {1, 0, 65535}};
    for (const Case& c : cases) {
        std::vector<TDetail> parts(c.parts);
        for (TDetail& part : parts) {
            part.Name.assign(c.name_length, 'n');
            part.Normals.assign(c.triangles, TVec3{1, 2, 3});
            part.VertexA = part.VertexB = part.VertexC = part.Normals;
            part.TriangleCount = static_cast<int32_t>(c.triangles);
        }
        const std::string bytes = mesharo::OglBytes(ModelOf(std::move(parts)));
        allocations = largest = 0;
        mesharo_ogl_model model;
        ASSERT_EQ(mesharo_ogl_read(bytes.data(), bytes.size(), MESHARO_OGL_KEEP_DOUBLES, &model, nullptr),
                  MESHARO_OGL_OK);
        EXPECT_EQ(allocations, 1u);
        // 168 bytes of floats and doubles per 120-byte triangle, a part record per 146 bytes.
        EXPECT_LE(largest, 2 * bytes.size()) << c.parts << " parts, " << c.triangles << " triangles";
        mesharo_ogl_free(&model);
    }
}

TEST(OglReaderMemory, NothingForARefusedFile) {
    std::string bytes = mesharo::OglBytes(SmallExample());
    bytes[298] = 100;  // a hundred triangles announced, one there
    allocations = 0;
    mesharo_ogl_model model;
    EXPECT_EQ(mesharo_ogl_read(bytes.data(), bytes.size(), 0, &model, nullptr), MESHARO_OGL_COUNT_TOO_BIG);
    EXPECT_EQ(allocations, 0u);
}
