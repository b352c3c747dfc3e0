#include "layout/number_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>

#include "model/codepage.h"
#include "model/errors.h"

namespace mesharo {

namespace {

// The longest piece of a file a message quotes whole. A number never comes
// near it; a longer piece (a line of junk, megabytes long) would make a
// message nobody can read, and copies of it on its way to the user.
constexpr std::size_t kLongestQuotedPiece = 256;

// The piece between the apostrophes: as cut, its Windows-1251 bytes (the
// layout's code page) decoded to UTF-8, but a NUL byte shows as "\0" (the
// message travels as a C string, which would end at it), and past
// kLongestQuotedPiece bytes the rest is left out and "..." marks the cut.
std::string quoted(std::string_view text, std::string_view rest_of_message) {
    const bool cut = text.size() > kLongestQuotedPiece;
    if (cut) text = text.substr(0, kLongestQuotedPiece);
    std::string piece;
    piece.reserve(text.size());
    for (const char c : text) {
        if (c == '\0')
            piece += "\\0";
        else
            piece += c;
    }
    std::string message;
    message.reserve(2 * piece.size() + rest_of_message.size() + 8);
    message += '\'';
    message += DecodeWindows1251(piece);
    if (cut) message += "...";
    message += '\'';
    message += rest_of_message;
    return message;
}

}  // namespace

std::string NotAFloatText(std::string_view text) { return quoted(text, " is not a valid floating point value"); }

std::string NotAnIntegerText(std::string_view text) { return quoted(text, " is not a valid integer value"); }

namespace {

inline bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

constexpr uint64_t kMaxExactMantissa = uint64_t{1} << 53;
constexpr int64_t kExponentCap = 1'000'000'000'000;  // far past any double, far from overflowing

}  // namespace

const char* ScanPlainDecimal(const char* p, const char* end, PlainDecimal& number) noexcept {
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    if (p == end || !isDigit(*p)) return nullptr;
    // Every digit goes into the mantissa, leading zeros included (they add
    // nothing to it), so that at most 19 digits hold it exactly, and the power
    // of ten is minus the number of decimals: what the full rule gathers.
    const char* const first = p;
    uint64_t mantissa = 0;
    for (; p < end && isDigit(*p); ++p) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    std::ptrdiff_t digits = p - first;
    int decimals = 0;
    if (p < end && *p == '.') {
        const char* const fraction = ++p;
        for (; p < end && isDigit(*p); ++p) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
        decimals = static_cast<int>(std::min<std::ptrdiff_t>(p - fraction, 1000));
        digits += p - fraction;
    }
    // Past 19 digits the mantissa has wrapped: the full rule reads it.
    if (digits > 19) return nullptr;
    if (p < end && (*p == '.' || *p == 'e' || *p == 'E')) return nullptr;
    // Zero is exact whatever its decimals; beyond these the fast path of the
    // full rule does not hold.
    if (mantissa != 0 && (mantissa > kMaxExactMantissa || decimals > 22)) return nullptr;
    number = {mantissa, mantissa == 0 ? 0 : decimals, negative};
    return p;
}

const char* ParsePlainDecimal(const char* p, const char* end, double& value) noexcept {
    PlainDecimal number;
    const char* const stop = ScanPlainDecimal(p, end, number);
    if (stop != nullptr) value = PlainDecimalValue(number);
    return stop;
}

const char* ParsePlainInteger(const char* p, const char* end, int32_t& value) noexcept {
    const char* const first = p;
    uint64_t v = 0;
    for (; p < end && isDigit(*p); ++p) {
        v = v * 10 + static_cast<uint64_t>(*p - '0');
        if (v > 2147483647u) return nullptr;
    }
    if (p == first || (p < end && (*p == 'x' || *p == 'X'))) return nullptr;
    value = static_cast<int32_t>(v);
    return p;
}

bool TryParseNumber(std::string_view text, double& value) noexcept {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && *p == ' ') ++p;
    while (end > p && end[-1] == ' ') --end;
    if (p < end) {
        double plain = 0;
        if (ParsePlainDecimal(p, end, plain) == end) {
            value = plain;
            return true;
        }
    }

    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // std::from_chars takes a "-" but no "+": it starts after a "+".
    const char* const digits_start = negative ? p - 1 : p;

    // One pass that checks the form and gathers what the exact fast path needs:
    // up to 19 significant digits in `mantissa` and the power of ten that scales them.
    uint64_t mantissa = 0;
    int significant = 0;  // digits held in mantissa
    bool too_many_digits = false;
    int64_t scale = 0;       // decimal exponent of the last digit held
    int64_t int_digits = 0;  // integer digits from the first non-zero one
    int64_t frac_zeros = 0;  // zeros right after the point before a non-zero digit
    bool any_digit = false;

    for (; p < end && isDigit(*p); ++p) {
        any_digit = true;
        const unsigned d = static_cast<unsigned>(*p - '0');
        if (mantissa == 0 && d == 0 && int_digits == 0) continue;  // leading zero
        ++int_digits;
        if (significant < 19) {
            mantissa = mantissa * 10 + d;
            ++significant;
        } else {
            too_many_digits = true;
        }
    }
    if (p < end && *p == '.') {
        ++p;
        for (; p < end && isDigit(*p); ++p) {
            any_digit = true;
            const unsigned d = static_cast<unsigned>(*p - '0');
            if (mantissa == 0 && int_digits == 0) {
                if (d == 0) {
                    ++frac_zeros;
                    --scale;
                    continue;
                }
            }
            if (significant < 19) {
                mantissa = mantissa * 10 + d;
                ++significant;
                --scale;
            } else {
                too_many_digits = true;
            }
        }
    }
    if (!any_digit) return false;

    int64_t exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool exp_negative = false;
        if (p < end && (*p == '+' || *p == '-')) {
            exp_negative = *p == '-';
            ++p;
        }
        if (p == end || !isDigit(*p)) return false;
        for (; p < end && isDigit(*p); ++p) {
            if (exponent < kExponentCap) exponent = exponent * 10 + (*p - '0');
        }
        if (exp_negative) exponent = -exponent;
    }
    if (p != end) return false;

    if (mantissa == 0 && !too_many_digits) {
        value = negative ? -0.0 : 0.0;
        return true;
    }

    // Exact fast path: mantissa and power of ten are both exact doubles, so one
    // IEEE multiplication or division gives the correctly rounded result.
    if (!too_many_digits && mantissa <= kMaxExactMantissa) {
        const int64_t power = scale + exponent;
        if (power >= -22 && power <= 22) {
            double v = static_cast<double>(mantissa);
            v = power < 0 ? v / kExactPowersOfTen[-power] : v * kExactPowersOfTen[power];
            value = negative ? -v : v;
            return true;
        }
    }

    double v = 0;
    const auto [ptr, ec] = std::from_chars(digits_start, end, v, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // The text is a number, only past what a double holds: it rounds as IEEE
        // rounding does, to an infinity above the range and to zero below it (values
        // in the subnormal range come back from from_chars themselves). Which end it
        // is shows in the decimal exponent of the first significant digit.
        const int64_t first_digit_exponent = (int_digits > 0 ? int_digits - 1 : -(frac_zeros + 1)) + exponent;
        const double magnitude = first_digit_exponent > 0 ? HUGE_VAL : 0.0;
        value = negative ? -magnitude : magnitude;
        return true;
    }
    if (ec != std::errc() || ptr != end || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool TryParseInteger(std::string_view text, int32_t& value) noexcept {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end && *p == ' ') ++p;

    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == end) return false;

    bool hex = false;
    if (*p == '$' || *p == 'x' || *p == 'X') {
        hex = true;
        ++p;
    } else if (*p == '0' && end - p >= 2 && (p[1] == 'x' || p[1] == 'X')) {
        hex = true;
        p += 2;
    }
    if (p == end) return false;

    if (hex) {
        uint32_t v = 0;
        for (; p < end; ++p) {
            unsigned d;
            const char c = *p;
            if (isDigit(c))
                d = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                d = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                d = static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
            if (v > 0x0FFFFFFFu) return false;
            v = (v << 4) | d;
        }
        if (negative) v = 0u - v;
        value = static_cast<int32_t>(v);  // two's complement
        return true;
    }

    // Decimal: accumulate the magnitude, allowing one more for the negative end.
    const uint64_t limit = negative ? uint64_t{2147483648u} : uint64_t{2147483647u};
    uint64_t v = 0;
    for (; p < end; ++p) {
        if (!isDigit(*p)) return false;
        v = v * 10 + static_cast<uint64_t>(*p - '0');
        if (v > limit) return false;
    }
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
    return true;
}

double ParseNumber(std::string_view text) {
    double value = 0;
    if (!TryParseNumber(text, value)) throw ConvertError(NotAFloatText(text));
    return value;
}

int32_t ParseInteger(std::string_view text) {
    int32_t value = 0;
    if (!TryParseInteger(text, value)) throw ConvertError(NotAnIntegerText(text));
    return value;
}

}  // namespace mesharo
