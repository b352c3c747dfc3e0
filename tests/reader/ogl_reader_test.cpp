// The OGL reader against Mesharo's own writer: whatever the writer gives, the
// reader gives back value for value, and a file that is cut short or lies
// about a count is refused at the field at fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "export/ogl_writer.h"
#include "layout/vrml_import.h"
#include "model/nearest_float.h"
#include "reader_test_support.h"
#include "support/files.h"

using namespace readertest;

namespace {

// The reader's result with the bytes copied into a buffer of exactly their
// size, so that AddressSanitizer sees any read past the end.
struct Read {
    int code = -1;
    size_t offset = 12345;
    mesharo_ogl_model model{};
    Read(const std::string& bytes, unsigned flags) {
        std::vector<unsigned char> exact(bytes.begin(), bytes.end());
        code = mesharo_ogl_read(exact.data(), exact.size(), flags, &model, &offset);
    }
    ~Read() { mesharo_ogl_free(&model); }
    Read(const Read&) = delete;
    Read& operator=(const Read&) = delete;
};

std::string smallExampleFile() { return mesharo::test::ReadFile(MESHARO_TEST_DATA "/reader/two-parts.ogl"); }

size_t firstDifference(const std::string& a, const std::string& b) {
    return static_cast<size_t>(
        std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(a.size(), b.size())), b.begin())
            .first -
        a.begin());
}

uint64_t bitsOf(double v) { return std::bit_cast<uint64_t>(v); }
uint32_t bitsOf(float v) { return std::bit_cast<uint32_t>(v); }

// NaNs compare by kind only: C keeps a NaN's payload where NearestFloat makes a quiet one.
bool sameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || bitsOf(a) == bitsOf(b); }

// Doubles a model may hold, the awkward ones often.
double anyDouble(std::mt19937_64& random) {
    static const double kAwkward[] = {0.0,
                                      -0.0,
                                      1.0,
                                      0.1,
                                      -123456.789,
                                      1e300,
                                      -1e-300,
                                      4.9e-324,
                                      3.4028234663852886e38,  // the largest float
                                      3.4028235677973366e38,  // half a step past it: infinity
                                      3.4028235677973362e38,  // just below that: the largest float
                                      -3.5e38,
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::quiet_NaN(),
                                      1.0000000596046448,  // a tie between two floats
                                      16777217.0};
    switch (random() % 4) {
        case 0:
            return kAwkward[random() % std::size(kAwkward)];
        case 1:
            return std::bit_cast<double>(random());
        default:
            return std::uniform_real_distribution<double>(-500.0, 500.0)(random);
    }
}

TModel generatedModel(uint32_t seed) {
    std::mt19937_64 random(seed);
    std::vector<TDetail> parts(random() % 6);
    for (TDetail& part : parts) {
        const size_t name_length = random() % 3 == 0 ? 0 : random() % 300;
        // Every byte Windows-1251 assigns (all but 0x98), held as the UTF-8 the model keeps.
        std::string bytes;
        while (bytes.size() < name_length) {
            const auto byte = static_cast<char>(random() & 0xFF);
            if (byte != '\x98') bytes.push_back(byte);
        }
        part.Name = mesharo::DecodeWindows1251(bytes);
        auto color = [&] { return TRGBA{anyDouble(random), anyDouble(random), anyDouble(random), 1.0}; };
        part.Diffuse = {color()};
        part.Specular = {color()};
        part.Emission = {color()};
        part.Ambient = {color()};
        part.Shininess = {mesharo::NearestFloat(anyDouble(random))};
        part.Transparency = {mesharo::NearestFloat(anyDouble(random))};
        const int triangles = random() % 4 == 0 ? 0 : static_cast<int>(random() % 200);
        for (int t = 0; t < triangles; ++t) {
            auto vec = [&] { return TVec3{anyDouble(random), anyDouble(random), anyDouble(random)}; };
            part.Normals.push_back(vec());
            part.VertexA.push_back(vec());
            part.VertexB.push_back(vec());
            part.VertexC.push_back(vec());
        }
        part.TriangleCount = triangles;
    }
    return ModelOf(std::move(parts));
}

void expectSameVec(const double* stored, const TVec3& v) {
    EXPECT_EQ(bitsOf(stored[0]), bitsOf(v.x));
    EXPECT_EQ(bitsOf(stored[1]), bitsOf(v.y));
    EXPECT_EQ(bitsOf(stored[2]), bitsOf(v.z));
}

void expectDrawnFloats(const float* f, const TVec3& normal, const TVec3& corner) {
    const double expected[6] = {normal.x, normal.y, normal.z, corner.x, corner.y, corner.z};
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(sameFloat(f[i], mesharo::NearestFloat(expected[i])))
            << "float " << i << ": " << f[i] << " for " << expected[i];
    }
}

}  // namespace

// Generated models with names of every byte, numbers of every kind and parts
// without triangles: the reader gives the writer's values back, the floats
// are the ones the view draws, and writing what was read gives the same file.
TEST(OglReader, RoundTripThroughTheWriter) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const TModel model = generatedModel(seed);
        const std::string bytes = mesharo::OglBytes(model);
        Read read(bytes, MESHARO_OGL_KEEP_DOUBLES);
        ASSERT_EQ(read.code, MESHARO_OGL_OK) << mesharo_ogl_error_text(read.code) << " at " << read.offset;
        ASSERT_EQ(read.model.part_count, model.Details.size());
        for (size_t k = 0; k < model.Details.size(); ++k) {
            const TDetail& want = model.Details[k];
            const mesharo_ogl_part& got = read.model.parts[k];
            EXPECT_EQ(mesharo::DecodeWindows1251(std::string_view(got.name, got.name_length)), want.Name);
            EXPECT_EQ(got.name[got.name_length], '\0');
            const mesharo_ogl_material& m = got.material;
            for (int c = 0; c < 3; ++c) {
                const auto at = static_cast<size_t>(c);
                const double want_diffuse[3] = {want.Diffuse[0].r, want.Diffuse[0].g, want.Diffuse[0].b};
                const double want_specular[3] = {want.Specular[0].r, want.Specular[0].g, want.Specular[0].b};
                const double want_emission[3] = {want.Emission[0].r, want.Emission[0].g, want.Emission[0].b};
                const double want_ambient[3] = {want.Ambient[0].r, want.Ambient[0].g, want.Ambient[0].b};
                EXPECT_EQ(bitsOf(m.diffuse[at]), bitsOf(want_diffuse[at]));
                EXPECT_EQ(bitsOf(m.specular[at]), bitsOf(want_specular[at]));
                EXPECT_EQ(bitsOf(m.emission[at]), bitsOf(want_emission[at]));
                EXPECT_EQ(bitsOf(m.ambient[at]), bitsOf(want_ambient[at]));
            }
            EXPECT_EQ(bitsOf(m.shininess), bitsOf(want.Shininess[0]));
            EXPECT_EQ(bitsOf(m.transparency), bitsOf(want.Transparency[0]));
            EXPECT_EQ(static_cast<int32_t>(got.color),
                      mesharo::PackColor(want.Diffuse[0].r, want.Diffuse[0].g, want.Diffuse[0].b));
            ASSERT_EQ(got.triangle_count, static_cast<size_t>(want.TriangleCount));
            for (size_t t = 0; t < got.triangle_count; ++t) {
                const double* d = got.stored + t * MESHARO_OGL_DOUBLES_PER_TRIANGLE;
                expectSameVec(d, want.Normals[t]);
                expectSameVec(d + 3, want.VertexA[t]);
                expectSameVec(d + 6, want.VertexB[t]);
                expectSameVec(d + 9, want.VertexC[t]);
                const float* f = got.vertices + t * MESHARO_OGL_FLOATS_PER_TRIANGLE;
                expectDrawnFloats(f, want.Normals[t], want.VertexA[t]);
                expectDrawnFloats(f + 6, want.Normals[t], want.VertexB[t]);
                expectDrawnFloats(f + 12, want.Normals[t], want.VertexC[t]);
            }
        }
        const std::string again = mesharo::OglBytes(ToModel(read.model));
        EXPECT_EQ(again.size(), bytes.size());
        EXPECT_EQ(firstDifference(again, bytes), again.size()) << "the file written from what was read differs";
    }
}

// The doubles are kept only on request; the floats always.
TEST(OglReader, DoublesOnlyOnRequest) {
    Read read(smallExampleFile(), 0);
    ASSERT_EQ(read.code, MESHARO_OGL_OK);
    ASSERT_EQ(read.model.part_count, 2u);
    EXPECT_EQ(read.model.parts[0].stored, nullptr);
    ASSERT_NE(read.model.parts[0].vertices, nullptr);
    const float want[18] = {0, 0, 1, 0, 0, 0, 0, 0, 1, 100, 0, 0, 0, 0, 1, 0, 100, 0};
    EXPECT_EQ(std::memcmp(read.model.parts[0].vertices, want, sizeof want), 0);
    EXPECT_EQ(read.model.parts[1].triangle_count, 0u);
    EXPECT_EQ(read.model.parts[1].vertices, nullptr);
}

// The checked-in example is what the writer makes of the example model, and
// reads back as that model, names and display colours included.
TEST(OglReader, SmallExampleIsTheWritersFile) {
    const std::string bytes = smallExampleFile();
    ASSERT_EQ(bytes, mesharo::OglBytes(SmallExample()));
    Read read(bytes, MESHARO_OGL_KEEP_DOUBLES);
    ASSERT_EQ(read.code, MESHARO_OGL_OK);
    ASSERT_EQ(read.model.part_count, 2u);
    char utf8[32];
    EXPECT_EQ(mesharo_ogl_name_utf8(read.model.parts[0].name, read.model.parts[0].name_length, utf8, sizeof utf8), 12u);
    EXPECT_STREQ(utf8, "Корпус");
    EXPECT_STREQ(read.model.parts[1].name, "Lid");
    EXPECT_EQ(read.model.parts[0].color, 0x4040FEu);  // 0.8 x 317.5 = 254; 0.2 gives 63.5 and a little: 64
    EXPECT_EQ(read.model.parts[1].color, 0xFF5F20u);  // 0.9 gives 285.75, held at 255
    EXPECT_EQ(read.model.parts[1].material.transparency, 0.5f);
}

// A file cut at any byte of the example is refused at the first field that
// announces more than is left, never read past its end, and leaves no model.
TEST(OglReader, TruncatedAtEveryByte) {
    const std::string whole = smallExampleFile();
    ASSERT_EQ(whole.size(), 426u);
    struct Range {
        size_t below;  // cuts shorter than this (and not matched by an earlier row)
        int code;
        size_t offset;
    };
    const Range ranges[] = {
        {1, MESHARO_OGL_TRUNCATED, 0},          // not even the mark
        {5, MESHARO_OGL_TRUNCATED, 1},          // inside the part count
        {297, MESHARO_OGL_COUNT_TOO_BIG, 1},    // two parts need 292 bytes of fields
        {303, MESHARO_OGL_COUNT_TOO_BIG, 5},    // the first name (6 bytes) does not fit
        {306, MESHARO_OGL_COUNT_TOO_BIG, 7},    // the second name (3 bytes) does not fit
        {426, MESHARO_OGL_COUNT_TOO_BIG, 298},  // the first part's triangle does not fit
    };
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        const Range* range = ranges;
        while (cut >= range->below) ++range;
        Read read(whole.substr(0, cut), MESHARO_OGL_KEEP_DOUBLES);
        EXPECT_EQ(read.code, range->code) << "cut at " << cut;
        EXPECT_EQ(read.offset, range->offset) << "cut at " << cut;
        EXPECT_EQ(read.model.parts, nullptr);
        EXPECT_EQ(read.model.part_count, 0u);
    }
}

// Fields of the example changed one at a time. Offsets in the example: part
// count at 1, name lengths at 5 and 7, triangle counts at 298 and 302.
TEST(OglReader, CountsThatLie) {
    struct Case {
        const char* what;
        size_t at;
        std::vector<unsigned char> bytes;  // written over the example from `at`
        int code;
        size_t offset;
    };
    const Case cases[] = {
        {"mark 2", 0, {2}, MESHARO_OGL_BAD_MARK, 0},
        {"three parts", 1, {3, 0, 0, 0}, MESHARO_OGL_COUNT_TOO_BIG, 1},
        {"largest part count", 1, {0xFF, 0xFF, 0xFF, 0x7F}, MESHARO_OGL_COUNT_TOO_BIG, 1},
        {"part count -1", 1, {0xFF, 0xFF, 0xFF, 0xFF}, MESHARO_OGL_NEGATIVE_COUNT, 1},
        {"part count -2^31", 1, {0, 0, 0, 0x80}, MESHARO_OGL_NEGATIVE_COUNT, 1},
        {"no parts before the rest", 1, {0, 0, 0, 0}, MESHARO_OGL_TRAILING_BYTES, 5},
        {"first name 65535 bytes", 5, {0xFF, 0xFF}, MESHARO_OGL_COUNT_TOO_BIG, 5},
        {"second name 512 bytes", 7, {0, 2}, MESHARO_OGL_COUNT_TOO_BIG, 7},
        {"two triangles in the first part", 298, {2, 0, 0, 0}, MESHARO_OGL_COUNT_TOO_BIG, 298},
        {"largest triangle count", 298, {0xFF, 0xFF, 0xFF, 0x7F}, MESHARO_OGL_COUNT_TOO_BIG, 298},
        {"triangle count -1", 298, {0xFF, 0xFF, 0xFF, 0xFF}, MESHARO_OGL_NEGATIVE_COUNT, 298},
        {"a triangle in the second part too", 302, {1, 0, 0, 0}, MESHARO_OGL_COUNT_TOO_BIG, 302},
        {"no triangle at all", 298, {0, 0, 0, 0}, MESHARO_OGL_TRAILING_BYTES, 306},
        {"the triangle moved to the second part", 298, {0, 0, 0, 0, 1, 0, 0, 0}, MESHARO_OGL_OK, 0},
    };
    const std::string whole = smallExampleFile();
    for (const Case& c : cases) {
        std::string bytes = whole;
        for (size_t i = 0; i < c.bytes.size(); ++i) bytes[c.at + i] = static_cast<char>(c.bytes[i]);
        Read read(bytes, MESHARO_OGL_KEEP_DOUBLES);
        EXPECT_EQ(read.code, c.code) << c.what << ": " << mesharo_ogl_error_text(read.code);
        EXPECT_EQ(read.offset, c.offset) << c.what;
        if (c.code != MESHARO_OGL_OK) {
            EXPECT_EQ(read.model.parts, nullptr) << c.what;
        }
    }
    Read longer(whole + '\0', 0);
    EXPECT_EQ(longer.code, MESHARO_OGL_TRAILING_BYTES);
    EXPECT_EQ(longer.offset, 426u);
}

TEST(OglReader, EmptyModelAndBadArguments) {
    Read empty(std::string("\x01\0\0\0\0", 5), 0);
    EXPECT_EQ(empty.code, MESHARO_OGL_OK);
    EXPECT_EQ(empty.model.part_count, 0u);

    mesharo_ogl_model model{};
    size_t offset = 99;
    EXPECT_EQ(mesharo_ogl_read(nullptr, 5, 0, &model, &offset), MESHARO_OGL_BAD_ARGUMENT);
    EXPECT_EQ(mesharo_ogl_read("\x01\0\0\0\0", 5, 0, nullptr, &offset), MESHARO_OGL_BAD_ARGUMENT);
    EXPECT_EQ(mesharo_ogl_read(nullptr, 0, 0, &model, nullptr), MESHARO_OGL_TRUNCATED);
    mesharo_ogl_free(&model);
    mesharo_ogl_free(nullptr);
}

// Windows-1251 to UTF-8: the whole text's length always, as much as fits
// written, never half a character.
TEST(OglReader, NamesToUtf8) {
    struct Case {
        std::string name;  // Windows-1251
        size_t capacity;
        std::string written;
        size_t needed;
    };
    const Case cases[] = {
        {"Name0", 16, "Name0", 5},
        {"\xCA\xEE\xF0\xEF\xF3\xF1", 16, "Корпус", 12},
        {"\xA8\xB8\x88\xB9", 16, "Ёё€№", 10},
        {"a\x98z", 16, "a\xEF\xBF\xBDz", 5},  // the unassigned byte
        {std::string("a\0b", 3), 16, std::string("a\0b", 3), 3},
        {"\xCA\xEE", 4, "К", 4},  // room for "К" and the zero byte, not for "о"
        {"\xCA\xEE", 5, "Ко", 4},
        {"ab\xCA", 3, "ab", 4},
        {"abc", 1, "", 3},
        {"", 1, "", 0},
    };
    for (const Case& c : cases) {
        char out[32];
        std::memset(out, 'x', sizeof out);
        const size_t needed = mesharo_ogl_name_utf8(c.name.data(), c.name.size(), out, c.capacity);
        EXPECT_EQ(needed, c.needed) << c.written;
        EXPECT_EQ(std::string(out, c.written.size()), c.written);
        EXPECT_EQ(out[c.written.size()], '\0') << c.written;
        EXPECT_EQ(out[c.capacity], 'x') << "wrote past the capacity for " << c.written;
    }
    EXPECT_EQ(mesharo_ogl_name_utf8("\xCA\xEE", 2, nullptr, 0), 4u);
}

// Every byte of the code page against Mesharo's own decoder.
TEST(OglReader, EveryByteDecodesLikeMesharo) {
    for (int b = 1; b < 256; ++b) {
        const std::string name(1, static_cast<char>(b));
        char out[8];
        const size_t needed = mesharo_ogl_name_utf8(name.data(), 1, out, sizeof out);
        EXPECT_EQ(std::string(out, needed), mesharo::DecodeWindows1251(name)) << "byte " << b;
    }
}

// The display colour is made from the diffuse colour as the importer makes it.
TEST(OglReader, DisplayColourAsTheImporterPacksIt) {
    const double values[] = {0.0,
                             1.0,
                             0.8,
                             0.2,
                             0.5,
                             1.0 / 317.5 * 0.5,
                             1.0 / 317.5 * 1.5,
                             -0.3,
                             3.0,
                             1e30,
                             -1e30,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             4.9e-324};
    for (double r : values) {
        for (double g : {0.0, 0.7, 2.5}) {
            TModel model = SmallExample();
            model.Details[1].Diffuse[0] = TRGBA{r, g, 1.0 - r, 1.0};
            Read read(mesharo::OglBytes(model), 0);
            ASSERT_EQ(read.code, MESHARO_OGL_OK);
            EXPECT_EQ(static_cast<int32_t>(read.model.parts[1].color), mesharo::PackColor(r, g, 1.0 - r))
                << r << ", " << g;
        }
    }
}
