/*
 * Checks the reading of single number words and the splitting of a whole VRML text into tokens.
 * Small tables and hand-written texts fix the expected value, kind, text and line of tokens.
 * Seeded random texts compare two ways through the lexer: the run readers, which take many numbers
 * in one call, against peek and next, which go word by word. After a run both lexers must stand on
 * the same token and line, since a parser goes on from there.
 */
#include "vrml97/vrml_lexer.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/comma_locale.h"

using namespace mesharo;

namespace {

// One word and what ParseVrmlNumber must make of it. The value counts only where ok is true; the
// refused words carry 0 as a filler.
struct NumberCase {
    const char* text;
    bool ok;
    double value;
};

TEST(VrmlNumber, ReadsEveryFormTheGrammarAllowsAndNothingElse) {
    const NumberCase cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {"-1", true, -1},
        {"+1.5", true, 1.5},
        {".5", true, 0.5},
        {"-.25", true, -0.25},
        {"5.", true, 5},
        {"1e3", true, 1000},
        {"1E-2", true, 0.01},
        {"2.5e+2", true, 250},
        {"0x1F", true, 31},
        {"0XfF", true, 255},
        {"-0x10", true, -16},
        {"0xFFFFFFFF", true, 4294967295.0},
        {"1e-400", true, 0},  // below the smallest double: zero
        {"0.1", true, 0.1},
        // Twenty digits and more whose first twenty make a multiple of 2^64:
        // a 64-bit mantissa wraps to zero on them.
        {"1.8446744073709551616", true, 1.8446744073709551616},
        {"18446744073709551616", true, 18446744073709551616.0},
        {"3.6893488147419103232e-5", true, 3.6893488147419103232e-5},
        {"-36893488147419103232000", true, -36893488147419103232000.0},
        {"0xFFFFFFFFFFFFFFFF", true, 18446744073709551615.0},  // read (to the double 2^64); float fields refuse it
        {"1e400", false, 0},                                   // beyond the largest double
        {"", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {".", false, 0},
        {"1.2.3", false, 0},
        {"1e", false, 0},
        {"0x", false, 0},
        {"0xG", false, 0},
        {"inf", false, 0},
        {"nan", false, 0},
        {"+-1", false, 0},
        {"1,5", false, 0},
        {"12abc", false, 0},
    };
    for (const NumberCase& c : cases) {
        // No case expects -999, so a parser that returned true without storing a result would fail
        // the comparison below.
        double v = -999;
        EXPECT_EQ(ParseVrmlNumber(c.text, v), c.ok) << c.text;
        if (c.ok) {
            // Equality is exact, without a tolerance, but it can't tell -0 from 0; the next test
            // compares bits for that.
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// The short way for plain decimals must give the very double from_chars gives,
// at its edges (2^53, 10^22, 19 digits, zeros) and for many texts between.
TEST(VrmlNumber, EveryDecimalIsTheDoubleFromCharsGives) {
    // 9007199254740993 is 2^53 + 1, which no double holds: it lies halfway between two doubles and
    // rounds to the even one, 9007199254740992. The row of zeros before 1.5 makes a long text with
    // only two significant digits. The last entry is 300 times 2^64, so its mantissa would also
    // wrap to zero in 64 bits.
    std::vector<std::string> texts = {"-0",
                                      "0.000",
                                      "-0.0e5",
                                      "9007199254740992",
                                      "9007199254740993",
                                      "9007199254740993e-3",
                                      "1e22",
                                      "1e23",
                                      "4.5e-22",
                                      "4.5e-23",
                                      "1234567890123456789",
                                      "12345678901234567890",
                                      "0.1234567890123456789",
                                      "00000000000000000000001.5",
                                      "1.e5",
                                      "123e-020",
                                      "7e999",
                                      "7e-999",
                                      "1.8446744073709551616",
                                      "18446744073709551616",
                                      "3.6893488147419103232e-5",
                                      "0.000184467440737095516160",
                                      "5534023222112865484800"};
    // A small generator with a fixed start, so a failing text comes up again on the next run. The
    // unsigned product wraps modulo 2^64 by the rules of the language. The result comes from the
    // high bits, because the low bits of such a generator repeat after short periods.
    uint64_t state = 12345;
    auto next = [&state](uint64_t bound) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return (state >> 33) % bound;
    };
    // Each text has up to 11 digits on either side of an optional point, so up to 22 in all, which
    // passes the 19-digit edge. One in three gets an exponent from -39 to 39, which passes 10^22
    // both ways. Nothing forces a digit to appear: "-", "." and the empty text can come out too.
    for (int k = 0; k < 20000; ++k) {
        std::string t = next(4) == 0 ? "-" : "";
        for (uint64_t d = next(12); d > 0; --d) t += static_cast<char>('0' + next(10));
        if (next(3) > 0) t += '.';
        for (uint64_t d = next(12); d > 0; --d) t += static_cast<char>('0' + next(10));
        if (next(3) == 0) t += (next(2) ? "e-" : "e") + std::to_string(next(40));
        texts.push_back(t);
    }
    for (const std::string& text : texts) {
        // An empty text must be passed over before front() is called, which needs at least one
        // character.
        if (text.empty()) continue;
        const bool negative = text.front() == '-';
        double expected = 0;
        // The reference reads the digits without their sign, and the sign is put back further
        // down. For "-0" that gives 0 and then -0.
        const char* body = text.data() + (negative ? 1 : 0);
        const auto [end, ec] = std::from_chars(body, text.data() + text.size(), expected);
        double got = 0;
        const bool ok = ParseVrmlNumber(text, got);
        // Left out are texts that from_chars refuses, such as "." or "7e999", and any it reads
        // only in part. For these expected is no usable reference.
        if (ec != std::errc() || end != text.data() + text.size()) continue;  // the slow path's own cases
        if (negative) expected = -expected;
        ASSERT_TRUE(ok) << text;
        // The bits are compared because -0 == 0 holds for doubles: a lost sign on "-0.0e5" would
        // go unnoticed otherwise.
        EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(expected)) << text;
    }
}

// A run of numbers (a point list) reads each as the word alone reads.
TEST(VrmlNumber, NumbersInARunAreTheOnesTheirWordsGive) {
    // The bracket ends the run. The two hexadecimal words stand on the second line, among
    // decimals, so the run has to carry on past them.
    const std::string text =
        "18446744073709551616 1.8446744073709551616, 3.6893488147419103232e-5\n"
        "0xFFFFFFFFFFFFFFFF 0.5 -0x10 ]";
    VrmlLexer lex(text);
    std::vector<double> numbers;
    lex.takeNumbers(numbers);
    EXPECT_EQ(numbers, (std::vector<double>{18446744073709551616.0, 1.8446744073709551616, 3.6893488147419103232e-5,
                                            18446744073709551616.0, 0.5, -16}));
    // The run stops on the first token that is no number and leaves it current, not consumed.
    EXPECT_EQ(lex.peek().kind, VrmlTokenKind::CloseBracket);
    // The first hexadecimal one is told, with its line, once.
    const VrmlNumberWord hex = lex.takeHexadecimal();
    EXPECT_EQ(hex.text, "0xFFFFFFFFFFFFFFFF");
    EXPECT_EQ(hex.line, 2);
    // -0x10 was in the run as well, but only the first hexadecimal word is kept, and taking it
    // clears it.
    EXPECT_TRUE(lex.takeHexadecimal().text.empty());
}

TEST(VrmlNumber, ReadsTheDoubleNearestTheTextWhateverTheLocale) {
    test::CommaLocale comma;
    // Without a locale that writes a decimal comma the checks below would pass without proving
    // anything, so the test is skipped.
    if (!comma.active()) GTEST_SKIP() << test::CommaLocale::kMissing;
    double v = 0;
    EXPECT_TRUE(ParseVrmlNumber("0.30000000000000004", v));
    // In doubles 0.1 + 0.2 is one step above the double nearest 0.3, so a result that is off by
    // the last bit fails here.
    EXPECT_EQ(v, 0.1 + 0.2);
    EXPECT_TRUE(ParseVrmlNumber("-24.90884600000000", v));
    EXPECT_EQ(v, -24.908846);
    // The comma stays a separator in VRML even while the locale uses it as the decimal sign.
    EXPECT_FALSE(ParseVrmlNumber("0,5", v));
}

// Reads the text to its end and returns the tokens without the End token, so the sizes checked
// below count real tokens only. A VrmlError from the lexer passes through to the caller, which the
// error test at the end relies on.
std::vector<VrmlToken> tokens(std::string_view text) {
    VrmlLexer lex(text);
    std::vector<VrmlToken> out;
    while (lex.peek().kind != VrmlTokenKind::End) out.push_back(lex.next());
    return out;
}

TEST(VrmlLexer, TakesCommasAndCommentsAsWhiteSpaceAndCountsLines) {
    // The comment holds a brace, a bracket and an unclosed quote, none of which may become a token
    // or start a string. The byte 0x01 after Ctrl-Z would raise an error if it were read.
    auto t = tokens("#VRML V2.0 utf8\r\nShape{ # a comment { [ \"\n\tfield,,1,-2.5e1\r\n]}\x1a garbage \x01");
    ASSERT_EQ(t.size(), 7u);
    EXPECT_EQ(t[0].kind, VrmlTokenKind::Identifier);
    EXPECT_EQ(t[0].text, "Shape");
    EXPECT_EQ(t[0].line, 2);
    EXPECT_EQ(t[1].kind, VrmlTokenKind::OpenBrace);
    EXPECT_EQ(t[2].text, "field");
    EXPECT_EQ(t[2].line, 3);
    EXPECT_EQ(t[3].kind, VrmlTokenKind::Number);
    EXPECT_EQ(t[3].number, 1);
    EXPECT_EQ(t[4].number, -25);
    EXPECT_EQ(t[5].kind, VrmlTokenKind::CloseBracket);
    EXPECT_EQ(t[5].line, 4);
    EXPECT_EQ(t[6].kind, VrmlTokenKind::CloseBrace);  // Ctrl-Z ends the text: what follows it is not read
}

TEST(VrmlLexer, ALoneCarriageReturnEndsALineAndItsComment) {
    // Old Macintosh programs ended lines with CR alone.
    auto t = tokens("#VRML V2.0 utf8\rShape # comment\r{ \"a\rb\" }\r\n}");
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].line, 2);
    EXPECT_EQ(t[1].kind, VrmlTokenKind::OpenBrace);
    EXPECT_EQ(t[1].line, 3);
    EXPECT_EQ(t[3].line, 4);
    // CR LF is one line end even in a text that uses CR alone elsewhere; counted twice, it would
    // give 6.
    EXPECT_EQ(t[4].line, 5);
}

TEST(VrmlLexer, ReadsStringsWithEscapesAcrossLines) {
    // The first string ends in an escaped backslash followed by its closing quote. Taking that
    // backslash and quote for an escaped quote would run the string on into the next one.
    auto t = tokens("\"a \\\"quoted\\\" # not a comment\\\\\" \"two\nlines\" after");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].kind, VrmlTokenKind::String);
    // Token text still has its escapes; UnescapeVrmlString resolves them.
    EXPECT_EQ(UnescapeVrmlString(t[0].text), "a \"quoted\" # not a comment\\");
    EXPECT_EQ(UnescapeVrmlString(t[1].text), "two\nlines");
    EXPECT_EQ(t[2].text, "after");
    EXPECT_EQ(t[2].line, 2);
}

TEST(VrmlLexer, IdentifiersKeepTheCharactersExportersUse) {
    // The four escaped bytes are two Cyrillic letters in UTF-8, which must stay together as one
    // identifier.
    auto t = tokens("ROOT-LINK-FACES planche1-COORD a.b x:1 \xD0\x94\xD0\xB5 3D_Part 1e999 12");
    ASSERT_EQ(t.size(), 8u);
    EXPECT_EQ(t[0].text, "ROOT-LINK-FACES");
    EXPECT_EQ(t[1].text, "planche1-COORD");
    EXPECT_EQ(t[2].text, "a.b");
    EXPECT_EQ(t[3].text, "x:1");
    EXPECT_EQ(t[4].kind, VrmlTokenKind::Identifier);
    // Words that start like numbers but are none: names where names stand.
    EXPECT_EQ(t[5].kind, VrmlTokenKind::Identifier);
    // The flag lets a caller that expects a number tell a malformed one from an ordinary name,
    // while the kind stays Identifier.
    EXPECT_TRUE(t[5].notANumber);
    EXPECT_TRUE(t[6].notANumber);  // beyond the range of a double
    EXPECT_EQ(t[7].kind, VrmlTokenKind::Number);
    EXPECT_FALSE(t[4].notANumber);
}

// An index list is read a block of text at a time where its integers are the
// common ones. Whatever the text, the run must take the integers, stop at the
// token and count the lines that reading the words one by one gives: lists
// of every word and blank an index list can hold, in every place of a block.
TEST(VrmlLexer, IntegerRunsReadAsTheirWordsOneByOne) {
    // The first nine words are the plain ones the loop draws most often, so new words belong after
    // them or the 9 below must change. The rest probe the edges: both ends of the 32-bit range and
    // one step beyond each, leading zeros, other number forms, and tokens that are no numbers.
    const char* const words[] = {"0",           "7",          "-1",       "42",         "-305",       "12345",
                                 "1234567",     "-1234567",   "12345678", "2147483647", "2147483648", "-2147483648",
                                 "-2147483649", "9999999999", "007",      "-0",         "-00",        "1.5",
                                 "1e3",         "0x1F",       "-",        "--1",        "1-2",        "+3",
                                 "12a",         "]",          "TRUE",     "}"};
    // The first five are drawn most often, and the space stands twice to double its share. The
    // comment holds digits that must not get into the list.
    const char* const blanks[] = {" ", " ", ", ", ",", "\t", "\n", "\r\n", "\r", " # a comment 1 2\n", "\f", "  ,\n  "};
    std::mt19937 random(26);
    for (int round = 0; round < 3000; ++round) {
        // Mostly plain integers, as index lists hold, with now and then a
        // word that ends the run.
        std::string text;
        const int count = 1 + static_cast<int>(random() % 120);
        for (int w = 0; w < count; ++w) {
            const bool plain = random() % 16 != 0;
            // A word that isn't forced to be plain is drawn from the whole table, so it may still
            // be a plain one. Each word is followed by a blank, so two words never join.
            text += plain ? words[random() % 9] : words[random() % std::size(words)];
            text += blanks[random() % (random() % 4 == 0 ? std::size(blanks) : 5)];
        }
        text += random() % 2 ? "]" : "";
        // The reference: every token on its own.
        VrmlLexer one_by_one(text);
        // In about one round in four the run is capped at 1 to 100 integers, so it also has to
        // stop where more integers follow.
        const size_t limit = random() % 4 == 0 ? random() % 100 + 1 : SIZE_MAX;
        std::vector<int32_t> expected;
        while (expected.size() < limit && one_by_one.currentIsPlainInteger()) {
            expected.push_back(static_cast<int32_t>(one_by_one.peek().number));
            one_by_one.next();
        }
        VrmlLexer run(text);
        // takeIntegers is called here only with a plain integer as the current token; texts that
        // start with anything else are passed over.
        if (!run.currentIsPlainInteger()) continue;
        std::vector<int32_t> got;
        run.takeIntegers(got, limit);
        ASSERT_EQ(got, expected) << text;
        // These three hold whether the run ended at a limit, at another kind of token or at the
        // end of the text. A wrong line here would put later error messages on the wrong line.
        EXPECT_EQ(run.peek().kind, one_by_one.peek().kind) << text;
        EXPECT_EQ(run.peek().text, one_by_one.peek().text) << text;
        EXPECT_EQ(run.peek().line, one_by_one.peek().line) << text;
    }
}

// Point lists are read a block of text at a time where their decimals are
// the common ones: the same doubles, bit for bit, the same token after the
// run and the same lines as the words read one by one.
TEST(VrmlLexer, NumberRunsReadAsTheirWordsOneByOne) {
    // The first 14 words are the common decimals, matched by the 14 in the loop. Among the rest,
    // words such as 1e5, 0x1F and +1.5 are still numbers, so the run must take them and go on,
    // while 1.2.3 or a bracket ends it.
    const char* const words[] = {"0",
                                 "-0",
                                 "0.5",
                                 "-12.25",
                                 "1234567.1234567",
                                 "3.1415927",
                                 "-0.0",
                                 "100",
                                 "7.",
                                 ".5",
                                 "-.5",
                                 "0.0000001",
                                 "12345678.5",
                                 "1.12345678",
                                 "1e5",
                                 "1.5e-3",
                                 "-2.5E+2",
                                 "1.2.3",
                                 "-",
                                 ".",
                                 "0x1F",
                                 "+1.5",
                                 "5-",
                                 "--1",
                                 "1-2",
                                 "9007199254740993",
                                 "]",
                                 "TRUE",
                                 "}"};
    const char* const blanks[] = {" ", " ", ", ", ",", "\t", "\n", "\r\n", "\r", " # a comment 1 2\n", "\f", "  ,\n  "};
    std::mt19937 random(2026);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int count = 1 + static_cast<int>(random() % 120);
        for (int w = 0; w < count; ++w) {
            const bool plain = random() % 16 != 0;
            text += plain ? words[random() % 14] : words[random() % std::size(words)];
            text += blanks[random() % (random() % 4 == 0 ? std::size(blanks) : 5)];
        }
        VrmlLexer one_by_one(text);
        if (one_by_one.peek().kind != VrmlTokenKind::Number) continue;
        const size_t limit = random() % 4 == 0 ? random() % 100 + 1 : SIZE_MAX;
        // Kept as bits, because comparing vectors of doubles would let -0 pass for 0, and both are
        // among the words.
        std::vector<uint64_t> expected;
        while (expected.size() < limit && one_by_one.peek().kind == VrmlTokenKind::Number) {
            expected.push_back(std::bit_cast<uint64_t>(one_by_one.peek().number));
            one_by_one.next();
        }
        VrmlLexer run(text);
        std::vector<double> got;
        run.takeNumbers(got, limit);
        std::vector<uint64_t> got_bits;
        for (double d : got) got_bits.push_back(std::bit_cast<uint64_t>(d));
        ASSERT_EQ(got_bits, expected) << text;
        EXPECT_EQ(run.peek().kind, one_by_one.peek().kind) << text;
        EXPECT_EQ(run.peek().text, one_by_one.peek().text) << text;
        EXPECT_EQ(run.peek().line, one_by_one.peek().line) << text;
    }
}

// A text the lexer must refuse, with the line and exact message of the error.
struct LexErrorCase {
    const char* text;
    // For the open string this is the line of its opening quote, 3, although the text runs on for
    // two more line ends.
    int line;
    const char* message;
};

TEST(VrmlLexer, ErrorsNameTheLineAndTheReason) {
    const LexErrorCase cases[] = {
        {"a\nb\n\"open string\n\n", 3, "string without its closing quote"},
        {"a\n\n  'x'", 3, "unexpected character '''"},
        {"a \\ b", 1, "unexpected character '\\'"},
        {"a\n\x01", 2, "unexpected character code 1"},
    };
    for (const LexErrorCase& c : cases) {
        try {
            // The tokens are dropped; reading to the end is what brings out an error that follows
            // good tokens.
            tokens(c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const VrmlError& e) {
            EXPECT_EQ(e.line(), c.line) << c.text;
            // The message carries no line number of its own; that comes from line().
            EXPECT_STREQ(e.what(), c.message) << c.text;
        }
    }
}

}  // namespace
