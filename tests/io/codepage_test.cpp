#include "model/codepage.h"

#include <gtest/gtest.h>

using namespace mesharo;

TEST(Windows1251, EncodesCyrillicOneByteEach) {
    const std::string bytes = EncodeWindows1251("Деталь");
    EXPECT_EQ(bytes, "\xC4\xE5\xF2\xE0\xEB\xFC");
    EXPECT_EQ(DecodeWindows1251(bytes), "Деталь");
}

TEST(Windows1251, CharactersWithoutAFormBecomeQuestionMarks) {
    struct Case { const char* utf8; const char* expected; };
    const Case cases[] = {
        {"Name0", "Name0"},
        {"a\xE2\x82\xAC" "b", "a\x88" "b"},         // euro sign exists in Windows-1251
        {"\xE4\xB8\xAD", "?"},                        // a CJK character does not
        {"x\xF0\x9F\x99\x82y", "x?y"},                // nor an emoji
        {"bad\xFFutf8", "bad?utf8"},                  // a byte that is no UTF-8
        {"cut\xD0", "cut?"},                          // a sequence cut short
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeWindows1251(c.utf8), c.expected) << c.utf8;
}

TEST(Windows1251, DecodesTheUnassignedByteAsReplacement) {
    EXPECT_EQ(DecodeWindows1251("a\x98z"), "a\xEF\xBF\xBDz");
}
