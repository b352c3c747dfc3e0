// Every file of the fuzzer's seeds (fuzz/corpus: the layouts, every bad
// layout the importer names, and each input the fuzzer ever found a fault
// with; and the import fixtures of tests/data/import, which it takes from
// there rather than from copies) imported as the fuzzer imports it: from memory and as a file read in
// blocks of many sizes. Each gives a model every reader can take, and every
// block size gives the same model and the same error as the bytes in memory.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostile_support.h"
#include "io/file_io.h"

namespace mesharo::hostile {
namespace {

struct Result {
    Outcome outcome;
    TModel model;
};

template <class Call>
Result ImportWith(Call&& import) {
    Result result;
    result.outcome = test::FailureOfCall([&] { import(result.model); });
    return result;
}

TEST(FuzzCorpus, EveryFileImportsAlikeFromMemoryAndInBlocksOfEverySize) {
    int files = 0;
    std::vector<fs::directory_entry> seeds;
    for (const char* folder : {MESHARO_FUZZ_CORPUS, MESHARO_TEST_DATA "/import"})
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().extension() == ".wrl") seeds.push_back(entry);
    for (const auto& entry : seeds) {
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
            EXPECT_EQ(in_blocks.outcome, in_memory.outcome);
            test::ExpectSameModel(in_blocks.model, in_memory.model);
        }
    }
    EXPECT_GT(files, 60);
}

}  // namespace
}  // namespace mesharo::hostile
