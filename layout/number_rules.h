#pragma once
// The two rules by which the importer reads numbers out of VRML text.
//
// Number rule (material values, point and normal rows): the text may start and
// end with spaces (spaces only: a tab is not skipped), then holds an optional
// "+" or "-", decimal digits with an optional "." as the decimal point, and an
// optional exponent: "E" or "e", an optional sign and at least one digit.
// The decimal point is "." whatever the process locale says.
//   - At least one digit must stand in the mantissa: ".5" and "5." are taken,
//     "." and "" are not.
//   - "1e", "1e+" and "1e 5" are refused; "inf", "nan" and hexadecimal forms
//     are refused.
//   - A value past the double range is no error: it rounds as IEEE arithmetic
//     with its exceptions masked rounds it. Too large (1e400, -1e309) gives an
//     infinity with its sign, which the listing prints as INF or -INF and the
//     OGL file stores as it is; too small (1e-400) gives zero with its sign, or
//     the nearest subnormal where one is nearer.
//   - The result is the double nearest the decimal value (ties to even).
//
// Integer rule (index rows): the text may begin with spaces (not tabs); then
// comes an optional "+" or "-", then either decimal digits or a hexadecimal
// form introduced by "$", "x", "X", "0x" or "0X" with at least one hex digit
// (either case). Nothing may follow, not even a space.
//   - A decimal value must lie in the 32-bit signed range
//     (-2147483648 to 2147483647).
//   - A hexadecimal value may use all 32 bits (0 to FFFFFFFF, leading zeros
//     allowed) and is then read as a two's complement number, so "$FFFFFFFF"
//     is -1; a "-" in front negates that, wrapping ("-$80000000" is
//     -2147483648).
//   - "0x" alone, "$" alone and "08x" are refused; "08" is decimal 8.

#include <cstdint>
#include <string>
#include <string_view>

namespace mesharo {

// The messages of the two rules, with the offending text (as it was cut,
// blanks included) in place of %s, its Windows-1251 bytes decoded: the
// message is UTF-8. Two things are shown otherwise, since the message
// reaches the user as a C string: a NUL byte is written "\0", and a text
// longer than 256 bytes is quoted by its first 256 and "...".
std::string NotAFloatText(std::string_view text);     // "'%s' is not a valid floating point value"
std::string NotAnIntegerText(std::string_view text);  // "'%s' is not a valid integer value"

// Result-returning forms: false when the text breaks the rule; `value` is then
// left unchanged.
bool TryParseNumber(std::string_view text, double& value) noexcept;
bool TryParseInteger(std::string_view text, int32_t& value) noexcept;

// The fast path for the forms the exporter writes, which stop at a known
// character rather than at the end of a cut piece: at `p`, an optional "-",
// at least one digit, and an optional "." with more digits, at most 19 digits
// in all, with nothing of a number (digit, ".", "e", "E") right after them.
// Returns the position after the number, with `value` as TryParseNumber gives
// it for the same text; nullptr (value unchanged) for anything else, which
// the caller then reads by the full rule. A number that the fast path cannot
// read exactly (beyond 2^53 or 22 decimals) is left to the full rule too.
const char* ParsePlainDecimal(const char* p, const char* end, double& value) noexcept;

// The same read in two steps, for a caller that keeps the number in its
// decimal parts: the digits as one integer (at most 2^53), the count of
// decimals (at most 22) and the sign; and the double they make.
struct PlainDecimal {
    uint64_t mantissa = 0;
    int decimals = 0;
    bool negative = false;
};
const char* ScanPlainDecimal(const char* p, const char* end, PlainDecimal& number) noexcept;

// Powers of ten that a double holds exactly.
inline constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline double PlainDecimalValue(const PlainDecimal& number) noexcept {
    if (number.mantissa == 0) return number.negative ? -0.0 : 0.0;
    // Mantissa and power of ten are both exact doubles, so one IEEE division
    // (or the multiplication by 1) gives the correctly rounded result: the
    // operation of the full rule's fast path, so the same double.
    double v = static_cast<double>(number.mantissa);
    v = number.decimals > 0 ? v / kExactPowersOfTen[number.decimals] : v * kExactPowersOfTen[0];
    return number.negative ? -v : v;
}

// Plain decimal integers as index rows write them: at `p`, one or more digits
// of a value up to 2147483647, with no digit, "x" or "X" right after them.
// Returns the position after them, with `value` as TryParseInteger gives it;
// nullptr (value unchanged) for anything else.
const char* ParsePlainInteger(const char* p, const char* end, int32_t& value) noexcept;

// Throwing forms: ConvertError with the message above (line 0; the importer
// adds the line).
double ParseNumber(std::string_view text);
int32_t ParseInteger(std::string_view text);

}  // namespace mesharo
