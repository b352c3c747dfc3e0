// Every file of the fuzzer's corpus (fuzz/corpus: the layouts, every bad
// layout the importer names, and each input the fuzzer ever found a fault
// with) imported as the fuzzer imports it: from memory and as a file read in
// blocks of many sizes. Each gives a model every reader can take, and every
// block size gives the same model and the same error as the bytes in memory.

#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "hostile_support.h"
#include "model/file_io.h"

namespace mesharo::hostile {
namespace {

struct Result {
    std::string error;  // type and message, empty when the import succeeded
    int line = 0;
    TModel model;
};

template <class Import>
Result ImportWith(Import&& import) {
    Result result;
    try {
        import(result.model);
    } catch (const MesharoError& e) {
        result.error = std::string(typeid(e).name()) + ": " + e.what();
        result.line = e.line();
    }
    return result;
}

template <class T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

void ExpectSameModel(const TModel& a, const TModel& b) {
    ASSERT_EQ(a.DetailCount, b.DetailCount);
    EXPECT_EQ(a.CurrentDetail, b.CurrentDetail);
    for (std::size_t i = 0; i < a.Details.size(); ++i) {
        SCOPED_TRACE("part " + std::to_string(i));
        const TDetail& x = a.Details[i];
        const TDetail& y = b.Details[i];
        EXPECT_EQ(x.DefName, y.DefName);
        EXPECT_EQ(x.Color, y.Color);
        EXPECT_EQ(x.PointCount, y.PointCount);
        EXPECT_EQ(x.NormalCount, y.NormalCount);
        EXPECT_EQ(x.TriangleCount, y.TriangleCount);
        EXPECT_TRUE(SameBits(x.Diffuse, y.Diffuse) && SameBits(x.Specular, y.Specular) &&
                    SameBits(x.Emission, y.Emission) && SameBits(x.Ambient, y.Ambient) &&
                    SameBits(x.Shininess, y.Shininess) && SameBits(x.Transparency, y.Transparency));
        EXPECT_TRUE(SameBits(x.Normals, y.Normals) && SameBits(x.VertexA, y.VertexA) &&
                    SameBits(x.VertexB, y.VertexB) && SameBits(x.VertexC, y.VertexC));
    }
}

TEST(FuzzCorpus, EveryFileImportsAlikeFromMemoryAndInBlocksOfEverySize) {
    int files = 0;
    for (const auto& entry : fs::directory_iterator(MESHARO_FUZZ_CORPUS)) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        const std::string path = entry.path().string();
        const std::string bytes = ReadWholeFile(path);
        const Result in_memory = ImportWith([&](TModel& m) { ImportVrmlText(m, bytes); });
        ExpectUsable(in_memory.model);
        for (const std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{64},
                                        std::size_t{1000}, std::size_t{1} << 20}) {
            SCOPED_TRACE("blocks of " + std::to_string(block));
            const Result in_blocks = ImportWith([&](TModel& m) { ImportVrml(m, path, block); });
            EXPECT_EQ(in_blocks.error, in_memory.error);
            EXPECT_EQ(in_blocks.line, in_memory.line);
            ExpectSameModel(in_blocks.model, in_memory.model);
        }
    }
    EXPECT_GT(files, 50);
}

}  // namespace
}  // namespace mesharo::hostile
