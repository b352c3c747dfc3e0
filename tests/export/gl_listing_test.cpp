/*
 * Checks the text listing of a model, first its numbers and then its lines. The fast and the exact
 * number formatter are held against a table, against each other on many drawn values, and against
 * a third reading that works on decimal strings. The listing tests build small parts, gather them
 * into a model and compare the text that is appended to a string, streamed to a sink or fetched
 * line by line. The reference text for big models takes its digits from the fast formatter, so it
 * relies on the number tests. Generators have constant seeds, so a failure comes back on the next
 * run.
 */
#include "export/gl_listing.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/comma_locale.h"

using namespace mesharo;

namespace {

// The string is built from the buffer and the formatter's result, which marks where the text ends,
// so no closing NUL is needed.
std::string format(double value) {
    char buffer[kListingNumberMaxLength];
    return std::string(buffer, FormatListingNumber(buffer, value));
}

// Same as format, but through the exact path, so a test can set the two results side by side.
std::string formatExact(double value) {
    char buffer[kListingNumberMaxLength];
    return std::string(buffer, FormatListingNumberExact(buffer, value));
}

// Splits at line ends and drops them; an empty text gives no lines. A last line without its line
// end is reported as a failure and left out.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        EXPECT_NE(end, std::string::npos) << "the last line has no line end";
        // Without this break, end + 1 would wrap from npos to 0 and the loop would start over
        // without end.
        if (end == std::string::npos) break;
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// Alpha is fixed at 1, which is also what the listing tests expect as the last number of each
// colour line.
TRGBA rgba(double r, double g, double b) { return {r, g, b, 1.0}; }

// Gives each material list its one entry and leaves the triangle lists empty. Only the diffuse red
// and the shininess vary, which is enough to tell two parts apart in a listing.
TDetail materialPart(double diffuse_r, float shininess) {
    TDetail part;
    part.Diffuse = {rgba(diffuse_r, 0.2, 0.2)};
    part.Specular = {rgba(0, 0, 0)};
    part.Emission = {rgba(0, 0, 0)};
    part.Ambient = {rgba(0.2, 0.2, 0.2)};
    part.Shininess = {shininess};
    part.Transparency = {0.0f};
    return part;
}

// Grows the four lists and the count together. Tests that want a part whose count and lists
// disagree change it after this call.
void addTriangle(TDetail& part, TVec3 n, TVec3 a, TVec3 b, TVec3 c) {
    part.Normals.push_back(n);
    part.VertexA.push_back(a);
    part.VertexB.push_back(b);
    part.VertexC.push_back(c);
    ++part.TriangleCount;
}

// Takes the parts by value and moves them in, so a caller's own parts stay usable for a second
// model.
TModel modelOf(std::vector<TDetail> parts) {
    TModel model;
    model.Details = std::move(parts);
    model.DetailCount = static_cast<int32_t>(model.Details.size());
    return model;
}

// WriteListing appends, so starting from an empty string leaves the listing alone in the result.
std::string listing(const TModel& model) {
    std::string text;
    WriteListing(model, text);
    return text;
}

// The index counts from 0 and the text has no line end, as in the result of lines().
struct LineAt {
    std::size_t index;
    const char* text;
};

// The model's listing has `count` lines, and those named read as given.
void expectListingLines(const TModel& model, std::size_t count, std::initializer_list<LineAt> expected) {
    // The count is an ASSERT because the loop below indexes by line number: a listing that is too
    // short ends the helper here and never reads past the vector.
    const std::vector<std::string> got = lines(listing(model));
    ASSERT_EQ(got.size(), count);
    for (const LineAt& line : expected) EXPECT_EQ(got[line.index], line.text) << "line " << line.index;
}

// An independent reading of the number rule for the tests: the exact decimal
// expansion of the double (to_chars in fixed form with enough places is
// exact), rounded to 18 significant digits with ties to even by hand, then
// half-up at 9 decimals, on plain decimal strings.
std::string referenceFormat(double value) {
    // NaN is tested before any sign, so a negative NaN also prints as NAN.
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    const bool negative = std::signbit(value);
    // The longest text has 309 integer digits, the point and 1100 decimals, 1410 characters in
    // all. The smallest double, 2^-1074, ends at its 1074th decimal, so 1100 places lose nothing.
    std::vector<char> buffer(1500);
    const auto end =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value), std::chars_format::fixed, 1100)
            .ptr;
    std::string text(buffer.data(), end);
    const std::size_t dot = text.find('.');
    std::string digits = text.substr(0, dot) + text.substr(dot + 1);
    int point = static_cast<int>(dot);  // digits[0 .. point) are the integer digits
    // Leading zeros go, and point moves down by as many, so the value stays 0.DIGITS times ten to
    // the power of point. For 0.05 the digits 005... become 5... and point goes from 1 to -1.
    const std::size_t first = digits.find_first_not_of('0');
    // Zero of either sign leaves here, before the sign is used, so -0.0 prints without a minus.
    if (first == std::string::npos) return "0.000000000";
    digits.erase(0, first);
    point -= static_cast<int>(first);
    // 18 significant digits, ties to even.
    if (digits.size() > 18) {
        const char next = digits[18];
        // Any digit other than 0 from the 20th on puts the value above the half-way point. Only an
        // exact tie is left to the parity of the 18th digit.
        const bool beyond = digits.find_first_not_of('0', 19) != std::string::npos;
        digits.resize(18);
        const bool up = next > '5' || (next == '5' && (beyond || (digits[17] - '0') % 2 == 1));
        if (up) {
            // The carry turns trailing nines into zeros and then raises the digit before them.
            int i = 17;
            while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') digits[static_cast<std::size_t>(i--)] = '0';
            // All 18 digits were nines: they become a 1 with zeros, the surplus digit is dropped
            // to stay at 18, and point rises by one because the number gained an integer digit.
            if (i < 0) {
                digits.insert(digits.begin(), '1');
                digits.pop_back();
                ++point;
            } else {
                ++digits[static_cast<std::size_t>(i)];
            }
        }
    }
    // point - 1 is the decimal exponent. It is tested after the rounding, since a carry can lift a
    // number to 10^18. For 1e18 point is 19, which gives 1E18; 999999999999999872 has point 18 and
    // stays in fixed form.
    if (point - 1 >= 18) {
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
        // Trailing zeros are gone by now, so -1.5e19 has the digits 15 and point 20 and gives
        // -1.5E19, while a single digit gets no decimal point.
        std::string out = negative ? "-" : "";
        out += digits[0];
        if (digits.size() > 1) out += "." + digits.substr(1);
        return out + "E" + std::to_string(point - 1);
    }
    // Fixed form with 10 decimals, then half-up at the 9th.
    std::string integer =
        point > 0 ? digits.substr(0, std::min<std::size_t>(static_cast<std::size_t>(point), digits.size())) : "";
    while (point > 0 && integer.size() < static_cast<std::size_t>(point)) integer += '0';
    // A negative point means zeros between the decimal point and the first digit: 0.05, with point
    // -1, gets one zero before its 5.
    std::string fraction =
        point >= 0
            ? (static_cast<std::size_t>(point) < digits.size() ? digits.substr(static_cast<std::size_t>(point)) : "")
            : std::string(static_cast<std::size_t>(-point), '0') + digits;
    // The tenth decimal alone decides the half-up step, so later digits can be cut. For
    // 0.1113325545 the 18 digits read 0.111332554500000000: the tenth decimal is 5 and the result
    // is 0.111332555.
    fraction.resize(10, '0');
    // The point is left out here so that a carry can run from the decimals into the integer
    // digits. An empty integer part becomes 0, and the last nine digits are the decimals from here
    // on.
    std::string kept = (integer.empty() ? "0" : integer) + fraction.substr(0, 9);
    // The digits carry no sign, so a half is rounded away from zero on both sides: -0.0000000005
    // gives -0.000000001.
    if (fraction[9] >= '5') {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') kept[static_cast<std::size_t>(i--)] = '0';
        // Only nines were kept, as with 9.9999999996: 9999999999 turns into zeros and gets a 1 in
        // front, which reads 10.000000000.
        if (i < 0) {
            kept.insert(kept.begin(), '1');
        } else {
            ++kept[static_cast<std::size_t>(i)];
        }
    }
    // What rounds to zero loses its minus sign: -0.0000000001 prints as 0.000000000.
    if (kept.find_first_not_of('0') == std::string::npos) return "0.000000000";
    std::string int_part = kept.substr(0, kept.size() - 9);
    // At least one digit must stay before the point. For "0" the search finds nothing and min
    // falls back to size - 1, so nothing is erased.
    int_part.erase(0, std::min(int_part.find_first_not_of('0'), int_part.size() - 1));
    return (negative ? "-" : "") + int_part + "." + kept.substr(kept.size() - 9);
}

}  // namespace

TEST(ListingNumber, FollowsTheRuleRowByRow) {
    struct Row {
        double value;
        const char* printed;
    };
    // Each value is the double nearest to what is written, so the printed digits can differ from
    // the literal: 123456789.123456789 ends in 791. The casts from float show the error a single
    // keeps when it is widened.
    const Row rows[] = {
        {0.8, "0.800000000"},
        {static_cast<double>(0.2f), "0.200000003"},
        {static_cast<double>(0.8f), "0.800000012"},
        {static_cast<double>(0.5f), "0.500000000"},
        {-1.5, "-1.500000000"},
        {1234.5, "1234.500000000"},
        {0.9999999996, "1.000000000"},
        {-0.0000000001, "0.000000000"},
        {-0.0000000005, "-0.000000001"},
        // Just below 0.1113325545; its 18 digits end in ...4500000000, which
        // rounds up, where the exact binary value would round down.
        {0.1113325545, "0.111332555"},
        {12345678901234.123456789, "12345678901234.123000000"},
        {1e18, "1E18"},
        {-1.5e19, "-1.5E19"},
        {0.0, "0.000000000"},
        {-0.0, "0.000000000"},
        {1.0, "1.000000000"},
        {-0.0000000004999, "0.000000000"},
        {0.0000000005, "0.000000001"},
        {99999999.9999999995, "100000000.000000000"},
        {9.9999999995, "9.999999999"},  // held as 9.99999999949999996 at 18 digits
        {123456789.123456789, "123456789.123456791"},
        {999999999999999999.0, "1E18"},  // the double is 10^18 itself
        {999999999999999872.0, "999999999999999872.000000000"},
        {123456789012345678901.0, "1.23456789012345684E20"},
        {1e300, "1.00000000000000005E300"},  // held as 1.0000000000000000525…E300
        {1e19, "1E19"},
        {std::numeric_limits<double>::max(), "1.79769313486231571E308"},
        {std::numeric_limits<double>::denorm_min(), "0.000000000"},
        {-std::numeric_limits<double>::denorm_min(), "0.000000000"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {-std::numeric_limits<double>::quiet_NaN(), "NAN"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(format(row.value), row.printed) << "fast path";
        EXPECT_EQ(formatExact(row.value), row.printed) << "exact path";
        // Checking the reference on the same rows gives ground for using it on drawn values in the
        // test of the two paths.
        EXPECT_EQ(referenceFormat(row.value), row.printed) << "test reference";
    }
}

TEST(ListingNumber, ShortestAndLongestTextsFitTheBuffer) {
    // The literal rounds to -10^18, and 128 is the distance to the next double towards zero,
    // -999999999999999872. Sign, 18 digits, point and 9 decimals make 29 characters, which must be
    // the buffer size exactly.
    EXPECT_EQ(format(-999999999999999999.0 + 128).size(), kListingNumberMaxLength);  // 18 integer digits
    EXPECT_LE(format(-std::numeric_limits<double>::max()).size(), kListingNumberMaxLength);
}

// The fast path must agree with the digit-by-digit rule everywhere. Values are
// drawn where the two could part: random bit patterns, short decimals such as
// exporters write, and values a few units of the last place away from the
// half-way points of the 9th decimal, at every magnitude.
TEST(ListingNumber, FastPathAgreesWithTheExactRule) {
    std::mt19937_64 random(20240611);
    std::vector<double> values;
    // These cover infinities, NaN and all exponents. Only about 93 of the 2048 exponent fields lie
    // between 10^-10 and 10^18, where the decimals matter, so the later loops draw values there on
    // purpose.
    for (int i = 0; i < 200000; ++i) values.push_back(std::bit_cast<double>(random()));
    std::uniform_int_distribution<int> exponent(-12, 9);
    std::uniform_int_distribution<int64_t> mantissa(0, 999999999999);
    for (int i = 0; i < 200000; ++i) {
        const int e = exponent(random);
        // A whole number of up to seven digits is scaled by a power of ten from 10^-18 to 10^3.
        const double v = static_cast<double>(mantissa(random) % 10000000) * std::pow(10.0, e - 6);
        values.push_back(random() & 1 ? -v : v);
    }
    std::uniform_int_distribution<int> ulps(-4, 4);
    for (int i = 0; i < 300000; ++i) {
        // k + 0.5 units of 10^-9 at a random magnitude, nudged by a few ulps.
        const int digits = exponent(random) + 3;  // integer digits 0 .. 12
        // Draws of 0 or less all give a scale of 1, so values below 1 come up more often than any
        // single larger magnitude.
        const double scale = std::pow(10.0, std::max(digits, 0));
        // The shift leaves 53 random bits, as many as a double holds, and ldexp turns them into a
        // fraction from 0 up to but not including 1. Scaled and floored, it is a whole number of
        // units of 10^-9.
        const double units = std::floor(std::ldexp(static_cast<double>(random() >> 11), -53) * scale * 1e9);
        // With 111332554 units this gives 0.1113325545, the row of the table whose 18 digits round
        // up although the double lies below the half.
        double v = (units + 0.5) / 1e9;
        // The sign of step gives the direction and its size the number of neighbouring doubles to
        // move; at 0 the value stays as it is.
        for (int step = ulps(random); step != 0; step += step > 0 ? -1 : 1)
            v = std::nextafter(v, step > 0 ? 1e300 : -1e300);
        values.push_back(v);
    }
    for (double v : {0.0000000005, 1e8, 99999999.99999999, 9.094947017729282e-13, 9.094947017729283e-13}) {
        double w = v;
        // From each start, 64 neighbouring doubles are taken towards zero, the start included,
        // each with both signs.
        for (int k = 0; k < 64; ++k) {
            values.push_back(w);
            values.push_back(-w);
            w = std::nextafter(w, 0.0);
        }
    }
    int checked = 0;
    for (double v : values) {
        const std::string fast = format(v);
        const std::string exact = formatExact(v);
        // The message shows the bits as an integer, from which the very double can be made again;
        // a rounded decimal might name its neighbour.
        ASSERT_EQ(fast, exact) << std::bit_cast<uint64_t>(v);
        // The reference expands 1100 decimals for each value, so it runs on one value in 50 only,
        // about 14,000 of the 700,640.
        if (checked++ % 50 == 0) {
            ASSERT_EQ(exact, referenceFormat(v)) << std::bit_cast<uint64_t>(v);
        }
    }
}

TEST(WriteListing, OnePartGivesTheTenLinesOfTheExample) {
    TDetail part = materialPart(0.8, 0.2f);
    addTriangle(part, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    // A part takes six material lines and then four lines for each triangle, a normal and three
    // corners: 6 + 4 = 10. The other line counts in these tests follow from the same sum.
    EXPECT_EQ(listing(modelOf({part})),
              "glMaterialfv (GL_FRONT, GL_DIFFUSE, 0.800000000,0.200000000,0.200000000,1.000000000);\n"
              "glMaterialfv (GL_FRONT, GL_SPECULAR, 0.000000000,0.000000000,0.000000000,1.000000000);\n"
              "glMaterialfv (GL_FRONT, GL_EMISSION, 0.000000000,0.000000000,0.000000000,1.000000000);\n"
              "glMaterialfv (GL_FRONT, GL_AMBIENT, 0.200000000,0.200000000,0.200000000,1.000000000);\n"
              "glMaterialfv (GL_FRONT, GL_SHININESS, 0.200000003);\n"
              "glMaterialfv (GL_FRONT, GL_transparency, 0.000000000);\n"
              "glNormal3f(0.000000000,0.000000000,1.000000000);\n"
              "glVertex3f (0.000000000,0.000000000,0.000000000);\n"
              "glVertex3f (1.000000000,0.000000000,0.000000000);\n"
              "glVertex3f (0.000000000,1.000000000,0.000000000);\n");
}

TEST(WriteListing, AppendsAfterWhatTheTextHolds) {
    std::string text = "typed by the user\n";
    WriteListing(TModel{}, text);
    EXPECT_EQ(text, "typed by the user\n") << "no parts, nothing appended";
    // A model without parts must not reach the sink at all, not even with an empty block.
    StreamListing(TModel{}, [](const char*, std::size_t) { ADD_FAILURE() << "no parts, no block"; });

    TDetail part = materialPart(0.8, 0.2f);
    addTriangle(part, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    WriteListing(modelOf({part}), text);
    const std::string first = text;
    WriteListing(modelOf({part}), text);
    EXPECT_EQ(text.substr(0, first.size()), first);
    // The user's line is 18 characters long with its line end, so first.substr(18) is the listing
    // alone, and the second call must add exactly that again.
    EXPECT_EQ(text, first + first.substr(18));
    // One typed line and two listings of ten lines.
    EXPECT_EQ(lines(text).size(), 21u);
}

TEST(WriteListing, PartsFollowEachOtherWithoutSeparator) {
    TDetail one = materialPart(0.8, 0.2f);
    addTriangle(one, {0, 0, 1}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9});
    TDetail two = materialPart(0.5, 0.5f);
    addTriangle(two, {0, 1, 0}, {-1, -2, -3}, {0, 0, 0}, {1, 1, 1});
    addTriangle(two, {1, 0, 0}, {0.25, 0.5, 0.75}, {0, 0, 0}, {2, 2, 2});
    // The first part has 6 + 4 lines and the second 6 + 8, 24 in all. The second therefore starts
    // at index 10, with its normals at 16 and 20.
    expectListingLines(modelOf({one, two}), 24,
                       {{9, "glVertex3f (7.000000000,8.000000000,9.000000000);"},
                        {10, "glMaterialfv (GL_FRONT, GL_DIFFUSE, 0.500000000,0.200000000,0.200000000,1.000000000);"},
                        {14, "glMaterialfv (GL_FRONT, GL_SHININESS, 0.500000000);"},
                        {17, "glVertex3f (-1.000000000,-2.000000000,-3.000000000);"},
                        {20, "glNormal3f(1.000000000,0.000000000,0.000000000);"},
                        {21, "glVertex3f (0.250000000,0.500000000,0.750000000);"}});
}

TEST(WriteListing, SinglesPrintWithTheirErrorAndDoublesWithout) {
    TDetail part = materialPart(0.8, 0.2f);
    part.Transparency = {0.8f};
    // The two small negatives lie on either side of the half-way point: -0.0000000004 rounds to
    // zero and loses its sign, -0.0000000005 becomes -0.000000001.
    addTriangle(part, {0.2, 0.8, -0.0000000004}, {0.8, 0.2, -0.0000000005}, {}, {});
    expectListingLines(modelOf({part}), 10,
                       {{4, "glMaterialfv (GL_FRONT, GL_SHININESS, 0.200000003);"},
                        {5, "glMaterialfv (GL_FRONT, GL_transparency, 0.800000012);"},
                        {6, "glNormal3f(0.200000000,0.800000000,0.000000000);"},
                        {7, "glVertex3f (0.800000000,0.200000000,-0.000000001);"}});
}

TEST(WriteListing, PartWithoutTrianglesOrMaterial) {
    TDetail bare;  // no material block, no triangles
    TDetail no_triangles = materialPart(0.8, 0.2f);
    // Both parts still give their six material lines. Missing colours print as zeros with an alpha
    // of 1, and the second part starts at index 6.
    expectListingLines(modelOf({bare, no_triangles}), 12,
                       {{0, "glMaterialfv (GL_FRONT, GL_DIFFUSE, 0.000000000,0.000000000,0.000000000,1.000000000);"},
                        {3, "glMaterialfv (GL_FRONT, GL_AMBIENT, 0.000000000,0.000000000,0.000000000,1.000000000);"},
                        {4, "glMaterialfv (GL_FRONT, GL_SHININESS, 0.000000000);"},
                        {5, "glMaterialfv (GL_FRONT, GL_transparency, 0.000000000);"},
                        {6, "glMaterialfv (GL_FRONT, GL_DIFFUSE, 0.800000000,0.200000000,0.200000000,1.000000000);"}});
}

// A part left by an import that stopped early may count more triangles than
// its lists hold: only the complete ones are listed.
TEST(WriteListing, NeverReadsPastAList) {
    TDetail part = materialPart(0.8, 0.2f);
    addTriangle(part, {0, 0, 1}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3});
    addTriangle(part, {0, 0, 1}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6});
    part.TriangleCount = 5;
    // Now the count says 5, three lists hold two entries and VertexC holds one. The shortest list
    // decides, so one triangle is printed: 6 + 4 lines.
    part.VertexC.pop_back();
    EXPECT_EQ(lines(listing(modelOf({part}))).size(), 10u);
    // A negative count must act as zero and not turn into a huge unsigned number: the six material
    // lines remain.
    part.TriangleCount = -1;
    EXPECT_EQ(lines(listing(modelOf({part}))).size(), 6u);
    EXPECT_EQ(ListingLines(modelOf({part})).count(), 6u);
    part.TriangleCount = 5;
    EXPECT_EQ(ListingLines(modelOf({part})).count(), 10u) << "lines past the shortest list are not counted";
}

// Big models are formatted in pieces of at least 4,096 triangles; wherever a
// cut falls (inside a part, at a part's start or end, among empty parts) the
// text must equal the plain one-line-after-another listing.
TEST(WriteListing, BigModelsGiveTheSameTextAsLineByLine) {
    // Builds the expected text in the simplest way, one part and one line after another. It trusts
    // TriangleCount when it indexes the lists, so it may only be given parts whose count and lists
    // agree.
    const auto reference = [](const TModel& model) {
        std::string text;
        const auto number = [](double v) { return format(v); };  // checked against the rule above
        const auto vec = [&](const char* prefix, const TVec3& v) {
            return std::string(prefix) + number(v.x) + "," + number(v.y) + "," + number(v.z) + ");\n";
        };
        for (const TDetail& p : model.Details) {
            const char* names[] = {"DIFFUSE", "SPECULAR", "EMISSION", "AMBIENT"};
            const std::vector<TRGBA>* colors[] = {&p.Diffuse, &p.Specular, &p.Emission, &p.Ambient};
            for (int k = 0; k < 4; ++k) {
                // A part without a material has empty lists, so a default colour stands in for the
                // entry that is not there.
                const TRGBA c = colors[k]->empty() ? TRGBA{} : (*colors[k])[0];
                text += std::string("glMaterialfv (GL_FRONT, GL_") + names[k] + ", " + number(c.r) + "," + number(c.g) +
                        "," + number(c.b) + ",1.000000000);\n";
            }
            text +=
                "glMaterialfv (GL_FRONT, GL_SHININESS, " + number(p.Shininess.empty() ? 0 : p.Shininess[0]) + ");\n";
            text += "glMaterialfv (GL_FRONT, GL_transparency, " +
                    number(p.Transparency.empty() ? 0 : p.Transparency[0]) + ");\n";
            for (int32_t j = 0; j < p.TriangleCount; ++j) {
                const auto i = static_cast<std::size_t>(j);
                text += vec("glNormal3f(", p.Normals[i]) + vec("glVertex3f (", p.VertexA[i]) +
                        vec("glVertex3f (", p.VertexB[i]) + vec("glVertex3f (", p.VertexC[i]);
            }
        }
        return text;
    };
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> coordinate(-2000.0, 2000.0);
    // The generator is captured by reference, so each part continues the sequence and gets other
    // coordinates than the one before.
    const auto partWith = [&](int triangles, double diffuse) {
        TDetail part = materialPart(diffuse, 0.25f);
        for (int j = 0; j < triangles; ++j) {
            // The fixed values vary the line lengths: 1e-10 prints as 0.000000000 and 1e20 as
            // 1E20. The language leaves the order of the arguments open, so compilers may deal the
            // draws out differently; that does no harm, as both texts come from the same model.
            addTriangle(part, {coordinate(random), 0, 1}, {coordinate(random), coordinate(random), 1e-10},
                        {std::round(coordinate(random)), -0.5, 0.125}, {1e20, -3.25, coordinate(random) / 1e6});
        }
        return part;
    };
    // In the last layout the running totals are 4095, 4096, 8190, 8192, 12288 and 20480, so
    // several multiples of 4096 fall exactly on the end of a part.
    const std::vector<std::vector<int>> layouts = {
        {10000},                         // the cuts inside the only part
        {15000, 0, 1},                   // three pieces, the last one short
        {5000, 0, 0, 5000},              // at a part boundary, among empty parts
        {1, 2, 7500, 1, 2499},           // near a part's end
        {4095, 1, 4094, 2, 4096, 8192},  // ranges that end where parts end
    };
    for (const auto& layout : layouts) {
        std::vector<TDetail> parts;
        // The diffuse red is 0.1 times the part's index, so parts in the wrong order would show in
        // the text.
        for (int n : layout) parts.push_back(partWith(n, 0.1 * static_cast<double>(parts.size())));
        parts.emplace_back();  // a bare part at the end
        const TModel model = modelOf(parts);
        // The text starts with a line of its own, so each variant also has to append and leave
        // what was there.
        const std::string expected = "earlier text\n" + reference(model);
        for (unsigned threads : {1u, 3u}) {
            std::string text = "earlier text\n";
            WriteListing(model, text, threads);
            ASSERT_EQ(text, expected) << "layout of " << layout.size() << " parts, " << threads << " threads";
        }
        std::string text = "earlier text\n";
        WriteListing(model, text);  // two threads
        ASSERT_EQ(text, expected) << "layout of " << layout.size() << " parts, default threads";
        std::string streamed = "earlier text\n";
        std::size_t largest = 0;
        // The blocks are joined in the order they arrive, so the comparison also fails if one is
        // lost, repeated or out of turn. The largest may have 1,048,576 bytes.
        StreamListing(model, [&](const char* data, std::size_t size) {
            streamed.append(data, size);
            largest = std::max(largest, size);
        });
        ASSERT_EQ(streamed, expected) << "layout of " << layout.size() << " parts, streamed";
        EXPECT_LE(largest, std::size_t{1} << 20);
        for (unsigned threads : {1u, 2u, 7u}) {
            std::string pieces = "earlier text\n";
            StreamListing(
                model, [&](const char* data, std::size_t size) { pieces.append(data, size); }, threads);
            ASSERT_EQ(pieces, expected) << "layout of " << layout.size() << " parts, streamed on " << threads;
        }
        // Inside this block the name hides the lines() helper.
        const ListingLines lines(model);
        std::string joined = "earlier text\n";
        char line[kListingLineMaxLength];
        // One buffer serves all lines, so each is appended before the next overwrites it. The line
        // comes without its line end, which is added here.
        for (std::size_t i = 0; i < lines.count(); ++i) (joined.append(line, lines.line(i, line))) += '\n';
        ASSERT_EQ(joined, expected) << "layout of " << layout.size() << " parts, line by line";
    }
}

// The threads that format a streamed listing stop when the sink fails, and
// the failure is the caller's, however far they had gone.
TEST(WriteListing, StreamingStopsAtTheSinksFailure) {
    std::vector<TDetail> parts(3000);  // many small parts: ranges are cut between parts too
    for (std::size_t i = 0; i < parts.size(); ++i) {
        parts[i] = materialPart(0.5, 0.5f);
        for (int j = 0; j < 10; ++j) addTriangle(parts[i], {0, 0, 1}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9});
    }
    const TModel model = modelOf(parts);
    std::string whole;
    WriteListing(model, whole);
    // Fails once on the very first block and once after three blocks were accepted.
    for (const std::size_t fail_at : {std::size_t{0}, std::size_t{3}}) {
        std::size_t calls = 0;
        std::string text;
        EXPECT_THROW(StreamListing(
                         model,
                         [&](const char* data, std::size_t size) {
                             // The failing call is counted too, so calls must end at fail_at + 1:
                             // one more would mean that the sink was called again after it threw.
                             if (calls++ == fail_at) throw std::runtime_error("disk full");
                             text.append(data, size);
                         },
                         4),
                     std::runtime_error);
        EXPECT_EQ(calls, fail_at + 1);
        // What was accepted before the failure must be the beginning of the full listing, with no
        // gap; for a failure at the first block it is empty.
        EXPECT_EQ(text, whole.substr(0, text.size()));
    }
    std::string text;
    std::size_t calls = 0;
    // The same run without a failure. It shows that the listing takes more than three blocks, so
    // the failure at the fourth call above can really happen.
    StreamListing(
        model, [&](const char* data, std::size_t size) { text.append(data, size), ++calls; }, 4);
    EXPECT_EQ(text, whole);
    EXPECT_GT(calls, 3u) << "the listing went out in ranges";
}

TEST(WriteListing, KeepsThePointUnderACommaLocale) {
    test::CommaLocale comma;
    // Without a comma locale on the machine the test would prove nothing, so it is skipped and not
    // passed.
    if (!comma.active()) GTEST_SKIP() << test::CommaLocale::kMissing;
    TDetail part = materialPart(0.8, 0.2f);
    addTriangle(part, {0, 0, 1}, {1234.5, -1.5, 0.25}, {}, {});
    const std::string text = listing(modelOf({part}));
    // The text is complete by now, so the usual locale can return before the checks and their
    // messages.
    comma.restore();
    EXPECT_NE(text.find("glVertex3f (1234.500000000,-1.500000000,0.250000000);\n"), std::string::npos) << text;
    // In this listing no number that starts with 8 follows a comma, so "0,8" could only be the
    // diffuse 0.8 written with a decimal comma.
    EXPECT_EQ(text.find("0,8"), std::string::npos);
}
