#include "model/codepage.h"

#include <gtest/gtest.h>

using namespace mesharo;

TEST(Windows1251, EncodesCyrillicOneByteEach) {
    const std::string bytes = EncodeWindows1251("Деталь");
    EXPECT_EQ(bytes, "\xC4\xE5\xF2\xE0\xEB\xFC");
    EXPECT_EQ(DecodeWindows1251(bytes), "Деталь");
}

TEST(Windows1251, CharactersWithoutAFormBecomeQuestionMarks) {
    struct Case {
        const char* utf8;
        const char* expected;
    };
    const Case cases[] = {
        {"Name0", "Name0"},
        {"a\xE2\x82\xAC"
         "b",
         "a\x88"
         "b"},                          // euro sign exists in Windows-1251
        {"\xE4\xB8\xAD", "?"},          // a CJK character does not
        {"x\xF0\x9F\x99\x82y", "x?y"},  // nor an emoji
        {"bad\xFFutf8", "bad?utf8"},    // a byte that is no UTF-8
        {"cut\xD0", "cut?"},            // a sequence cut short
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeWindows1251(c.utf8), c.expected) << c.utf8;
}

TEST(Windows1251, DecodesTheUnassignedByteAsReplacement) { EXPECT_EQ(DecodeWindows1251("a\x98z"), "a\xEF\xBF\xBDz"); }

// The OGL file's names: every character must have its byte, or the first
// that has none is named, with its code point.
TEST(Windows1251, ExactEncodingNamesTheFirstCharacterItLacks) {
    struct Case {
        const char* utf8;
        bool encoded;
        const char* result;  // the bytes, or the character it lacks
        const char* code_point;
    };
    const Case cases[] = {
        {"Корпус €", true, "\xCA\xEE\xF0\xEF\xF3\xF1\x20\x88", ""},
        {"", true, "", ""},
        {"ab\xE4\xB8\xAD\xE6\x96\x87", false, "\xE4\xB8\xAD", "U+4E2D"},
        {"x\xF0\x9F\x99\x82", false, "\xF0\x9F\x99\x82", "U+1F642"},
        {"bad\xFFutf8", false, "\xFF", "byte 0xFF"},
        {"cut\xD0", false, "\xD0", "byte 0xD0"},
        {"\xC3\xA9t\xC3\xA9", false, "\xC3\xA9", "U+00E9"},  // é: Windows-1251 has no Latin accents
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::string out, missing;
        EXPECT_EQ(EncodeWindows1251Exactly(c.utf8, out, missing), c.encoded);
        EXPECT_EQ(c.encoded ? out : missing, c.result);
        if (!c.encoded) {
            EXPECT_EQ(CodePointText(missing), c.code_point);
        }
    }
}

TEST(Utf8, OnlyWellFormedSequencesAreUtf8) {
    struct Case {
        const char* bytes;
        bool utf8;
    };
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"Деталь", true},
        {"\xF0\x9F\x99\x82", true},
        {"\xC4\xE5\xF2\xE0\xEB\xFC", false},  // Деталь in Windows-1251
        {"\xC0\xAF", false},                  // an overlong "/"
        {"\xED\xA0\x80", false},              // a surrogate
        {"\xF4\x90\x80\x80", false},          // past U+10FFFF
        {"\xE2\x82", false},                  // cut short
        {"\x80", false},                      // a lone continuation byte
    };
    for (const Case& c : cases) EXPECT_EQ(IsUtf8(c.bytes), c.utf8) << c.bytes;
}

// Text that should be UTF-8 keeps every valid sequence; each byte that starts
// none is read as Windows-1251, so the result is always UTF-8.
TEST(Utf8, TextThatShouldBeUtf8IsMadeSoByteByByte) {
    struct Case {
        const char* bytes;
        const char* text;
    };
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"Деталь \xF0\x9F\x99\x82", "Деталь \xF0\x9F\x99\x82"},
        {"\xC4\xE5\xF2\xE0\xEB\xFC", "Деталь"},
        {"Деталь \xB9 1", "Деталь № 1"},  // valid and stray bytes mixed
        {"\xE2\x82", "в‚"},               // cut short: each byte on its own
        {"a\x98z", "a\xEF\xBF\xBDz"},     // the unassigned byte
        {"\xED\xA0\x80", "н\u00A0Ђ"},     // a surrogate is no UTF-8
        {"end \xD0", "end Р"},            // a lead byte at the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8Text(c.bytes), c.text) << c.bytes;
        EXPECT_TRUE(IsUtf8(Utf8Text(c.bytes))) << c.bytes;
    }
}
