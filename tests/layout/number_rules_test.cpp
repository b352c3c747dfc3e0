/*
 * Pins the rules that turn pieces of layout text into doubles and 32-bit integers, and the wording
 * of the errors for pieces they refuse. Tables of texts drive the full rules; a seeded random run
 * then compares the number rule with std::from_chars. The plain parsers are a shortcut in front of
 * those rules: they hand back the position after the number, or null to leave the text to the full
 * rule, so one test holds both to the same bits. The Try functions report a refusal by returning
 * false and leave the target as it was, while the Parse functions throw ConvertError with the
 * piece quoted.
 */
#include "layout/number_rules.h"

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/errors.h"
#include "support/comma_locale.h"

namespace mesharo {
namespace {

// One text with its verdict. The value counts in accepted rows; refused rows carry 0 as a filler
// that is not compared.
struct NumberCase {
    const char* text;
    bool ok;
    double value;
};

// Values are compared with ==, so a row must name the exact double, not a near one. That
// comparison also takes -0.0 and 0.0 as equal, which is why the sign of zero has a test of its
// own.
const NumberCase kNumberCases[] = {
    // Plain forms.
    {"0", true, 0.0},
    {"1", true, 1.0},
    {"-1", true, -1.0},
    {"+1", true, 1.0},
    {"0.8", true, 0.8},
    {"-0.6", true, -0.6},
    {"10", true, 10.0},
    {"000123.4500", true, 123.45},
    // A point on either side alone.
    {".5", true, 0.5},
    {"5.", true, 5.0},
    {"-.5", true, -0.5},
    {"+5.", true, 5.0},
    // Exponents.
    {"1e3", true, 1000.0},
    {"1E3", true, 1000.0},
    {"1e+3", true, 1000.0},
    {"2.5e-3", true, 0.0025},
    {".5e1", true, 5.0},
    {"5.e1", true, 50.0},
    {"0e999999999999", true, 0.0},
    // Spaces, and spaces only, are trimmed.
    {"  0.5", true, 0.5},
    {"0.5  ", true, 0.5},
    {" 0.5 ", true, 0.5},
    // Exactly rounded, also past the digits a fast path can hold.
    {"0.1", true, 0.1},
    {"0.30000000000000004", true, 0.30000000000000004},
    {"9007199254740993", true, 9007199254740992.0},  // ties to even
    {"123456789012345678901234567890", true, 1.2345678901234568e29},
    {"1.7976931348623157e308", true, 1.7976931348623157e308},
    {"2.2250738585072014e-308", true, 2.2250738585072014e-308},
    {"4.9e-324", true, 4.9406564584124654e-324},
    {"0.000000000000000000000000000001", true, 1e-30},
    {"1e22", true, 1e22},
    {"1e23", true, 1e23},
    // Twenty digits and more whose first twenty make a multiple of 2^64: a
    // 64-bit mantissa wraps to zero on them.
    {"1.8446744073709551616", true, 1.8446744073709551616},
    {"18446744073709551616", true, 18446744073709551616.0},
    {"3.6893488147419103232e-5", true, 3.6893488147419103232e-5},
    {"-36893488147419103232000", true, -36893488147419103232000.0},
    // Past the range of a double: rounded as IEEE rounding does, to zero below it
    // and to an infinity above it, never refused.
    {"1e-400", true, 0.0},
    {"-1e-400", true, -0.0},
    {"2.4703282292062328e-324", true, 4.9406564584124654e-324},  // just over half the least subnormal
    {"2.4703282292062327e-324", true, 0.0},                      // just under it
    {"1e-310", true, 1e-310},
    {"1e400", true, HUGE_VAL},
    {"-1e400", true, -HUGE_VAL},
    {"1.8e308", true, HUGE_VAL},
    {"1.7976931348623159e308", true, HUGE_VAL},  // past the largest double by over half a step
    {"100000e99999999999999999999", true, HUGE_VAL},
    // Everything else is refused.
    {"", false, 0},
    {" ", false, 0},
    {".", false, 0},
    {"-", false, 0},
    {"+", false, 0},
    {"-.", false, 0},
    {"\t0.5", false, 0},
    {"0.5\t", false, 0},
    {"0,5", false, 0},
    {"0.5,", false, 0},
    {"0 5", false, 0},
    {"0 x", false, 0},
    {"1e", false, 0},
    {"1e+", false, 0},
    {"1e 5", false, 0},
    {"e5", false, 0},
    {".e5", false, 0},
    {"1.5.2", false, 0},
    {"1e5.5", false, 0},
    {"+-1", false, 0},
    {"--1", false, 0},
    {"- 1", false, 0},
    {"inf", false, 0},
    {"-inf", false, 0},
    {"nan", false, 0},
    {"infinity", false, 0},
    {"0x1A", false, 0},
    {"$1A", false, 0},
    {"1d3", false, 0},
    {"0]", false, 0},
    {"diffuse1", false, 0},
};

TEST(NumberRule, AcceptsTheDecimalFormsAndNothingElse) {
    for (const NumberCase& c : kNumberCases) {
        // No accepted row has the value -12345, so finding it afterwards proves that a refused
        // text wrote nothing, not even a half-read number.
        double value = -12345.0;
        const bool ok = TryParseNumber(c.text, value);
        EXPECT_EQ(ok, c.ok) << "text: '" << c.text << "'";
        // A wrong verdict is already reported above; comparing the value as well makes sense just
        // where both sides accept the text.
        if (ok && c.ok) {
            EXPECT_EQ(value, c.value) << "text: '" << c.text << "'";
        }
        if (!ok) {
            EXPECT_EQ(value, -12345.0) << "a refused text must leave the value alone: '" << c.text << "'";
        }
    }
}

// Equality cannot tell -0.0 from 0.0, so the sign bit is read directly. The text that underflows,
// -1e-400, has to keep its minus too.
TEST(NumberRule, KeepsTheSignOfZero) {
    double value = 1;
    ASSERT_TRUE(TryParseNumber("-0", value));
    EXPECT_TRUE(std::signbit(value));
    ASSERT_TRUE(TryParseNumber("-0.000", value));
    EXPECT_TRUE(std::signbit(value));
    ASSERT_TRUE(TryParseNumber("-1e-400", value));
    EXPECT_EQ(value, 0.0);
    EXPECT_TRUE(std::signbit(value));
    // The variable still holds a negative zero here, so a clear sign bit shows that the plain "0"
    // was really stored over it.
    ASSERT_TRUE(TryParseNumber("0", value));
    EXPECT_FALSE(std::signbit(value));
}

TEST(NumberRule, RefusesANulInsideTheText) {
    double value = 0;
    // The explicit length of 2 keeps the NUL inside the view; built from the bare literal, the
    // view would end before it and "1" would be accepted.
    EXPECT_FALSE(TryParseNumber(std::string_view("1\0", 2), value));
    // The literal is split because "\01" written in one piece would be a single octal escape, not
    // a NUL followed by the digit 1.
    EXPECT_FALSE(TryParseNumber(std::string_view("\0"
                                                 "1",
                                                 2),
                                value));
}

// The exact fast path and the general conversion must agree on every text
// that both can read.
TEST(NumberRule, AgreesWithTheGeneralConversionOnManyDecimals) {
    // A fixed seed repeats the same texts on every run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937_64 random(20240613);
    // Up to 22 digits goes past the 19 that fit a 64-bit mantissa whatever the digits are, so
    // texts on both sides of that limit occur.
    std::uniform_int_distribution<int> digit_count(1, 22);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> exponent(-40, 40);
    std::uniform_int_distribution<int> choice(0, 3);
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        if (choice(random) == 0) text += '-';
        const int digits = digit_count(random);
        // The point may stand before the first digit, giving ".123", or between digits. When it
        // equals the digit count the loop never meets it and the text has no point at all.
        const int point = std::uniform_int_distribution<int>(0, digits)(random);
        for (int d = 0; d < digits; ++d) {
            if (d == point) text += '.';
            text += static_cast<char>('0' + digit(random));
        }
        // About one text in four gets an exponent. With 22 digits at most and exponents from -40
        // to 40, nonzero results stay between about 1e-62 and 1e62, far inside the range of a
        // double, so from_chars has no reason to report an overflow or underflow.
        if (choice(random) == 0) {
            text += 'e';
            text += std::to_string(exponent(random));
        }
        double expected = 0;
        // from_chars does not take a leading plus, which is why the generator writes a minus or no
        // sign.
        const auto result = std::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_EQ(result.ec, std::errc()) << text;
        double value = 0;
        ASSERT_TRUE(TryParseNumber(text, value)) << text;
        ASSERT_EQ(value, expected) << text;
    }
}

// The fast paths read the forms the exporter writes up to the character
// after them, and leave every other form to the full rules.
// One case of a plain form: `length` is that of the number read, 0 when the
// full rule must read the text; a refused text leaves the value alone.
template <class T>
struct PlainCase {
    const char* text;
    std::size_t length;
    // Compared when length is not 0; otherwise a filler.
    T value;
};

// Runs one plain parser over its table. The parser gets the begin and end of the text plus a
// target, and its result is a pointer into that text, so the expected stop is the start plus the
// length: "12.5 7" with length 4 must stop at the blank.
template <class T, class Parse>
void ExpectPlainForms(const std::vector<PlainCase<T>>& cases, Parse parse) {
    for (const PlainCase<T>& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string_view text = c.text;
        // The same marker serves double and int32_t, and no row expects -7, so an early write by a
        // parser that then gives up is noticed.
        T value = -7;
        const char* stop = parse(text.data(), text.data() + text.size(), value);
        if (c.length == 0) {
            EXPECT_EQ(stop, nullptr);
            EXPECT_EQ(value, -7);
        } else {
            // An ASSERT leaves this helper alone, not the calling test: the rows after a wrong
            // stop are skipped, but the caller goes on.
            ASSERT_EQ(stop, text.data() + c.length);
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(PlainForms, StopAfterTheNumberOrLeaveItToTheFullRule) {
    // A length of 0 does not mean the text is wrong. "1e5", "+1", ".5", " 1" and the 16 digits of
    // 9007199254740993 are all good numbers for the full rule. Fifteen digits still pass, and
    // leading zeros after the point are no obstacle in -0.000000000012345.
    const std::vector<PlainCase<double>> decimals = {
        {"12.5 7", 4, 12.5},
        {"-0.0012,", 7, -0.0012},
        {"5.\n", 2, 5.0},
        {"0", 1, 0.0},
        {"123456789012345 ", 15, 123456789012345.0},
        {"-0.000000000012345", 18, -0.000000000012345},
        {"0.0000000000000000001", 0, 0},
        {"1234567890123456789", 0, 0},
        {"0.1234567890123456789", 0, 0},
        {"1e5", 0, 0},
        {"1.5.2", 0, 0},
        {"1.5e", 0, 0},
        {"+1", 0, 0},
        {".5", 0, 0},
        {"-", 0, 0},
        {"", 0, 0},
        {" 1", 0, 0},
        {"9007199254740993", 0, 0},
    };
    ExpectPlainForms(decimals, ParsePlainDecimal);
    // What is read is what the full rule reads, to the bit.
    for (const PlainCase<double>& c : decimals) {
        // Rows left to the full rule have no plain result to compare, and some, such as "-", are
        // refused there as well.
        if (c.length == 0) continue;
        double plain = 0, full = 0;
        ParsePlainDecimal(c.text, c.text + c.length, plain);
        // The view is cut to the number alone, because the full rule wants the whole text to be a
        // number: "12.5 7" would be refused where "12.5" is read.
        ASSERT_TRUE(TryParseNumber(std::string_view(c.text, c.length), full));
        // Comparing the bits is stricter than ==, since it also tells the two zeros apart.
        EXPECT_EQ(std::bit_cast<uint64_t>(plain), std::bit_cast<uint64_t>(full)) << c.text;
    }
    double zero = 1;
    ASSERT_NE(ParsePlainDecimal("-0.0", std::strchr("-0.0", 0), zero), nullptr);
    EXPECT_TRUE(std::signbit(zero));

    // The element type is spelled out because it cannot be deduced from a braced list. "08" is
    // decimal 8, not a faulty octal. "0x1" must give null and not stop after the 0, or a
    // hexadecimal index would be read as zero; "-1", "$1" and " 1" are likewise valid forms that
    // wait for the full rule.
    ExpectPlainForms<int32_t>({{"123, 4", 3, 123},
                               {"0", 1, 0},
                               {"08,", 2, 8},
                               {"2147483647", 10, 2147483647},
                               {"2147483648", 0, 0},
                               {"0x1", 0, 0},
                               {"1X", 0, 0},
                               {"-1", 0, 0},
                               {"$1", 0, 0},
                               {" 1", 0, 0},
                               {"", 0, 0}},
                              ParsePlainInteger);
}

TEST(NumberRule, MessageQuotesThePieceAsCut) {
    try {
        // The leading blank must show up in the message: trimming serves the conversion, while the
        // error quotes the piece untrimmed.
        ParseNumber(" 0 x");
        FAIL() << "no error";
    } catch (const ConvertError& error) {
        EXPECT_STREQ(error.what(), "' 0 x' is not a valid floating point value");
        EXPECT_EQ(error.line(), 0);
    }
    try {
        ParseNumber("");
        FAIL() << "no error";
    } catch (const ConvertError& error) {
        EXPECT_STREQ(error.what(), "'' is not a valid floating point value");
    }
    EXPECT_EQ(ParseNumber(" 2.5 "), 2.5);
}

// The piece is the layout file's Windows-1251 bytes; the message is UTF-8,
// with a NUL and the cut after 256 bytes shown as ever.
TEST(NumberRule, MessagesQuoteThePiecesWindows1251BytesInUtf8) {
    // The piece holds raw Windows-1251 bytes and the quoted form the UTF-8 expected in the
    // message.
    struct Case {
        std::string piece;
        std::string quoted;
    };
    // The cut is counted in bytes of the piece, not of the message: 256 bytes of 0xC4 become 256
    // letters of two bytes each, 512 bytes in all, followed by "...".
    std::string first_256;  // of 300 bytes of "Д"
    for (int i = 0; i < 256; ++i) first_256 += "Д";
    // Byte 0x98 has no character in Windows-1251 and comes out as the replacement character EF BF
    // BD. The third-from-last kind of piece, with a NUL inside, needs its length given, and the
    // NUL is shown as a backslash and a 0.
    const Case cases[] = {
        {"\xc4\xe5\xf2\xe0\xeb\xfc", "'Деталь'"},
        {"0,\xb9", "'0,№'"},
        {"\x98", "'\xEF\xBF\xBD'"},
        {std::string("\xc4\0\xc4", 3), "'Д\\0Д'"},
        {std::string(300, '\xc4'), "'" + first_256 + "...'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NotAFloatText(c.piece), c.quoted + " is not a valid floating point value");
        EXPECT_EQ(NotAnIntegerText(c.piece), c.quoted + " is not a valid integer value");
        // The thrown error must carry the same text that the message builder returns.
        try {
            ParseNumber(c.piece);
            FAIL() << "no error";
        } catch (const ConvertError& error) {
            EXPECT_EQ(error.what(), c.quoted + " is not a valid floating point value");
        }
    }
}

// C functions such as strtod take the decimal point from the locale; the number rule must not
// follow them. A machine without a suitable locale skips the test.
TEST(NumberRule, KeepsThePointUnderACommaLocale) {
    test::CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << test::CommaLocale::kMissing;
    // Proves that the comma is really in force; without it the checks below would pass for no
    // reason.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    double value = 0;
    const bool point_ok = TryParseNumber("0.5", value);
    // Copied at once, because the next calls write to the same variable.
    const double point_value = value;
    const bool comma_ok = TryParseNumber("0,5", value);
    // Twenty-four decimals are more than a 64-bit mantissa holds, which makes this a check of the
    // long-number conversion as well.
    const bool slow_ok = TryParseNumber("0.123456789012345678901234", value);
    const double slow_value = value;
    // The locale goes back before the expectations, so whatever they print is formatted as usual.
    comma.restore();
    EXPECT_TRUE(point_ok);
    EXPECT_EQ(point_value, 0.5);
    EXPECT_FALSE(comma_ok);
    EXPECT_TRUE(slow_ok);
    EXPECT_EQ(slow_value, 0.12345678901234568);
}

struct IntegerCase {
    const char* text;
    bool ok;
    int32_t value;
};

// Blanks are taken in front but not behind, unlike in the number rule. Hexadecimal digits fill a
// 32-bit pattern read as two's complement: $FFFFFFFF is -1, its negation is 1, and -$80000000
// wraps back to the minimum. Leading zeros do not count towards the eight digits, so $000000001F
// is 31 while $100000000 is refused. Decimal texts do not wrap: 2147483648 is refused.
const IntegerCase kIntegerCases[] = {
    {"0", true, 0},
    {"7", true, 7},
    {"-7", true, -7},
    {"+7", true, 7},
    {"  7", true, 7},
    {"  -7", true, -7},
    {"08", true, 8},
    {"0000000000000000000012", true, 12},
    {"2147483647", true, 2147483647},
    {"-2147483648", true, std::numeric_limits<int32_t>::min()},
    // Hexadecimal forms.
    {"$1F", true, 31},
    {"$1f", true, 31},
    {"x1F", true, 31},
    {"X1F", true, 31},
    {"0x1F", true, 31},
    {"0X1F", true, 31},
    {"-$1F", true, -31},
    {"+0x10", true, 16},
    {"  $A", true, 10},
    {"$000000001F", true, 31},
    {"$7FFFFFFF", true, 2147483647},
    {"$80000000", true, std::numeric_limits<int32_t>::min()},
    {"$FFFFFFFF", true, -1},
    {"-$FFFFFFFF", true, 1},
    {"-$80000000", true, std::numeric_limits<int32_t>::min()},
    // Refused.
    {"", false, 0},
    {" ", false, 0},
    {"-", false, 0},
    {"7 ", false, 0},
    {"\t7", false, 0},
    {"7,", false, 0},
    {"0,", false, 0},
    {"2, 3", false, 0},
    {"- 7", false, 0},
    {"+-7", false, 0},
    {"1.0", false, 0},
    {"1e3", false, 0},
    {"2147483648", false, 0},
    {"-2147483649", false, 0},
    {"99999999999999999999", false, 0},
    {"$", false, 0},
    {"x", false, 0},
    {"0x", false, 0},
    {"-$", false, 0},
    {"$100000000", false, 0},
    {"$1G", false, 0},
    {"$ 1", false, 0},
    {"08x", false, 0},
    {"0x-1", false, 0},
    {"00x1", false, 0},
    {"h1F", false, 0},
};

TEST(IntegerRule, AcceptsDecimalAndHexadecimalFormsAndNothingElse) {
    for (const IntegerCase& c : kIntegerCases) {
        // As in the number table, a marker that no accepted row uses shows whether a refused text
        // touched the target.
        int32_t value = -12345;
        const bool ok = TryParseInteger(c.text, value);
        EXPECT_EQ(ok, c.ok) << "text: '" << c.text << "'";
        if (ok && c.ok) {
            EXPECT_EQ(value, c.value) << "text: '" << c.text << "'";
        }
        if (!ok) {
            EXPECT_EQ(value, -12345) << "a refused text must leave the value alone: '" << c.text << "'";
        }
    }
}

TEST(IntegerRule, MessageQuotesThePieceAsCut) {
    try {
        // The piece is quoted with its blank in front and the comma that spoiled it.
        ParseInteger(" 0,");
        FAIL() << "no error";
    } catch (const ConvertError& error) {
        EXPECT_STREQ(error.what(), "' 0,' is not a valid integer value");
    }
    EXPECT_EQ(ParseInteger(" 12"), 12);
}

}  // namespace
}  // namespace mesharo
