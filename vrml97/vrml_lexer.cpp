#include "vrml97/vrml_lexer.h"

#include "layout/number_rules.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mesharo {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '\f' || c == '\v'; }

// DOS editors ended text files with Ctrl-Z; nothing after it is part of the file.
constexpr char kEndOfText = 0x1a;

// Characters that end an identifier or a number: white space and the
// characters the grammar gives a meaning of their own.
bool endsWord(char c) {
    switch (c) {
        case ' ':
        case '\t':
        case '\r':
        case '\n':
        case ',':
        case '[':
        case ']':
        case '{':
        case '}':
        case '"':
        case '#':
        case '\'':
        case '\\':
            return true;
        default:
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    }
}

bool startsNumber(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// A plain integer from p: an optional "-" and one to ten digits that end the
// word, within 32 bits, and not "-0" (which as a double keeps its sign).
// Returns where it ends, with value set; nullptr for anything else.
const char* plainInteger(const char* p, const char* const end, int32_t& value) {
    const bool negative = p < end && *p == '-';
    const char* const digits = p + (negative ? 1 : 0);
    const char* q = digits;
    uint64_t v = 0;
    while (q < end && q - digits <= 10 && static_cast<unsigned>(*q - '0') < 10)
        v = v * 10 + static_cast<unsigned>(*q++ - '0');
    if (q == digits || q - digits > 10 || (q < end && !endsWord(*q))) return nullptr;
    if (negative ? (v == 0 || v > uint64_t{1} << 31) : v >= uint64_t{1} << 31) return nullptr;
    value = static_cast<int32_t>(negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v));
    return q;
}

constexpr uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// Eight bytes from p as one word, p[0] in its lowest byte.
inline uint64_t eightBytes(const char* p) {
    uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// The value of the first `count` (1 to 7) bytes of a word, decimal digits
// from its lowest byte on: the digits are moved to its top bytes, zeros in
// front of them, and three multiplications add them up pairwise.
inline uint32_t digitsValue(uint64_t word, int count) {
    uint64_t v = (word - 0x3030303030303030) << (64 - 8 * count);
    v = ((v & 0x0F0F0F0F0F0F0F0F) * 2561) >> 8;
    v = ((v & 0x00FF00FF00FF00FF) * 6553601) >> 16;
    return static_cast<uint32_t>(((v & 0x0000FFFF0000FFFF) * 42949672960001) >> 32);
}

// The same for `count` digits from p.
inline uint32_t digitsValue(const char* p, int count) { return digitsValue(eightBytes(p), count); }

#if defined(__SSE2__)
// What the bytes of a 64-byte block are to a list of numbers, one bit each.
struct BlockBits {
    uint64_t words = 0;   // digits, "-", and "." when points are asked for
    uint64_t minus = 0;   // "-"
    uint64_t points = 0;  // "." when asked for
    uint64_t feeds = 0;   // line feeds
    uint64_t blanks = 0;  // blanks, commas, tabs and line feeds
};

inline uint64_t bitsOf(__m128i bytes, int chunk) {
    return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(bytes))) << (16 * chunk);
}

inline BlockBits classify(const char* p, bool points) {
    // '0' to '9' moved to the bottom of the signed range, where one compare
    // finds them.
    const __m128i shift = _mm_set1_epi8(static_cast<char>(0x80 - '0'));
    const __m128i below = _mm_set1_epi8(static_cast<char>(0x80 + 10));
    BlockBits bits;
    for (int i = 0; i < 4; ++i) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const __m128i minus = _mm_cmpeq_epi8(b, _mm_set1_epi8('-'));
        const __m128i feeds = _mm_cmpeq_epi8(b, _mm_set1_epi8('\n'));
        const __m128i dots = points ? _mm_cmpeq_epi8(b, _mm_set1_epi8('.')) : _mm_setzero_si128();
        const __m128i digits = _mm_cmplt_epi8(_mm_add_epi8(b, shift), below);
        const __m128i blanks =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(' ')), feeds),
                         _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(',')), _mm_cmpeq_epi8(b, _mm_set1_epi8('\t'))));
        bits.words |= bitsOf(_mm_or_si128(_mm_or_si128(digits, minus), dots), i);
        bits.minus |= bitsOf(minus, i);
        if (points) bits.points |= bitsOf(dots, i);
        bits.feeds |= bitsOf(feeds, i);
        bits.blanks |= bitsOf(blanks, i);
    }
    return bits;
}
#endif

// Reads a run of numbers a block of 64 bytes at a time from p, which starts
// one: appends each to out until out holds limit, and returns where the
// numbers read end (p itself when none is read). Which bytes are digits,
// signs, blanks and line ends is found for the whole block at once, so that
// no number waits for the one before it to be read. Only the common text is
// read here: words of digits, a "-" in front and (with `points`) ".", apart
// by blanks, commas, tabs and line feeds, each ending before the first other
// byte of the block (a "-" inside a word counts as one).
// read_word(word, length, negative, points, value) reads one word, given
// whether it starts with "-" and the bits of its "." bytes, or returns false
// to leave it and all after it to the one-by-one way, as it leaves whatever
// else comes (an exponent, a bracket, a comment, a carriage return, the last
// 80 bytes of the text). `lines` grows by the line feeds passed.
template <class T, class ReadWord>
const char* numberBlocks(const char* p, const char* const end, std::vector<T>& out, size_t limit, int& lines,
                         bool points, ReadWord read_word) {
#if defined(__SSE2__)
    while (end - p >= 80 && out.size() < limit) {
        const BlockBits bits = classify(p, points);
        const uint64_t words = bits.words, minus = bits.minus, dots = bits.points, feeds = bits.feeds,
                       blanks = bits.blanks;
        // p starts a word; every word after it starts after a blank.
        uint64_t starts = words & ~(words << 1);
        const uint64_t lasts = words & ~(words >> 1);  // each word's last byte
        // The bytes up to the first that is neither a word's nor a blank,
        // nor a "-" that starts no word.
        const uint64_t others = ~(words | blanks) | (minus & ~starts);
        const int usable = others == 0 ? 64 : std::countr_zero(others);
        int done = 0;  // the bytes read: up to the end of the last number taken
        while (starts != 0 && out.size() < limit) {
            const int first = std::countr_zero(starts);
            const int last = std::countr_zero(lasts >> first) + first;
            // The byte after the word must be a blank of this block.
            if (last + 1 >= usable) break;
            T value;
            if (!read_word(p + first, last - first + 1, ((minus >> first) & 1) != 0, dots >> first, value)) break;
            out.push_back(value);
            done = last + 1;
            starts &= starts - 1;
        }
        if (done == 0) break;
        lines += std::popcount(feeds & ((uint64_t{1} << done) - 1));
        p += done;
        // On to the next word: the blanks after this one are part of no
        // word, and the next block must start on a word.
        while (p < end && (*p == ' ' || *p == ',' || *p == '\t' || *p == '\n')) lines += *p++ == '\n';
        if (p == end || !(*p == '-' || (*p >= '0' && *p <= '9') || (points && *p == '.'))) break;
    }
#else
    (void)end;
    (void)out;
    (void)limit;
    (void)lines;
    (void)points;
    (void)read_word;
#endif
    return p;
}

// The bits of a word's first `length` bytes (length below 64).
constexpr uint64_t firstBits(int length) { return (uint64_t{1} << length) - 1; }

// A plain integer as plainInteger reads it, for the common one: one to seven
// digits with an optional "-" in front, and not "-0".
bool blockInteger(const char* word, int length, bool negative, uint64_t, int32_t& value) {
    const int sign = negative ? 1 : 0;
    const int count = length - sign;
    if (count < 1 || count > 7) return false;
    const auto magnitude = static_cast<int32_t>(digitsValue(word + sign, count));
    if (sign != 0 && magnitude == 0) return false;  // "-0"
    value = sign != 0 ? -magnitude : magnitude;
    return true;
}

// A decimal as exactDecimal and takeNumbers read it, for the common one: an
// optional "-", up to seven digits, and a point with up to seven more, one
// digit at least. The digits make an integer below 2^53 and the point a
// power of ten a double holds exactly, so their quotient is the correctly
// rounded double, the very operation exactDecimal does.
bool blockDecimal(const char* word, int length, bool negative, uint64_t points, double& value) {
    const int sign = negative ? 1 : 0;
    points &= firstBits(length);
    if ((points & (points - 1)) != 0) return false;  // two points
    const int point = points != 0 ? std::countr_zero(points) : length;
    const int whole = point - sign;
    const int fraction = points != 0 ? length - point - 1 : 0;
    if (whole + fraction == 0 || whole > 7 || fraction > 7) return false;
    uint64_t mantissa = 0;
    if (whole + fraction <= 7) {
        // Seven digits at most, the point among them: the point's byte is
        // taken out of the word and the digits read at once.
        const uint64_t bytes = eightBytes(word + sign);
        const uint64_t front = (uint64_t{1} << (8 * whole)) - 1;
        mantissa = digitsValue(points != 0 ? (bytes & front) | ((bytes >> 8) & ~front) : bytes, whole + fraction);
    } else {
        mantissa = whole > 0 ? digitsValue(word + sign, whole) : 0;
        if (fraction > 0) mantissa = mantissa * kPowersOfTen[fraction] + digitsValue(word + point + 1, fraction);
    }
    const auto m = static_cast<double>(mantissa);
    const double v = fraction > 0 ? m / kExactPowersOfTen[fraction] : m;
    value = sign != 0 ? -v : v;
    return true;
}

bool parseHex(std::string_view digits, bool negative, double& value) {
    if (digits.empty()) return false;
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
    if (ec != std::errc() || end != digits.data() + digits.size()) return false;
    value = negative ? -static_cast<double>(v) : static_cast<double>(v);
    return true;
}

// The common number of a mesh, digits with a point and perhaps an exponent,
// without from_chars: when its digits fit 2^53 and its power of ten is one a
// double holds exactly, one multiplication or division of the two gives the
// correctly rounded double, the one from_chars gives. Reads from p as far as
// such a number goes and returns where it stopped, with value set; nullptr
// for anything the exact way cannot take (from_chars then reads it). The
// number is the whole word only when the caller finds the word ending there.
const char* exactDecimal(const char* p, const char* const end, double& value) {
    // Digits from the first one that is not zero count as significant, zeros
    // after it included; past 19 of them the mantissa may have wrapped (to 0
    // itself, for a multiple of 2^64), and the number is left to from_chars.
    // The count must not look at the mantissa: a wrapped one says nothing.
    uint64_t mantissa = 0;
    int significant = 0;
    int scale = 0;
    const char* const start = p;
    for (; p < end; ++p) {
        const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - unsigned{'0'};
        if (digit > 9) break;
        mantissa = mantissa * 10 + digit;
        significant += (significant != 0) | (digit != 0);
    }
    bool any_digit = p != start;
    if (p < end && *p == '.') {
        const char* const fraction = ++p;
        for (; p < end; ++p) {
            const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - unsigned{'0'};
            if (digit > 9) break;
            mantissa = mantissa * 10 + digit;
            significant += (significant != 0) | (digit != 0);
        }
        scale = -static_cast<int>(std::min<std::ptrdiff_t>(p - fraction, 100000));
        any_digit = any_digit || p != fraction;
    }
    if (!any_digit || significant > 19) return nullptr;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
        // One to three digits; more are left to from_chars.
        const char* const digits = p;
        int exponent = 0;
        for (; p < end && *p >= '0' && *p <= '9' && p - digits < 3; ++p) exponent = exponent * 10 + (*p - '0');
        if (p == digits || (p < end && *p >= '0' && *p <= '9')) return nullptr;
        scale += negative ? -exponent : exponent;
    }
    if (mantissa > (uint64_t{1} << 53)) return nullptr;
    if (mantissa == 0) {
        value = 0;
        return p;
    }
    if (scale < -22 || scale > 22) return nullptr;
    const double m = static_cast<double>(mantissa);
    value = scale < 0 ? m / kExactPowersOfTen[-scale] : m * kExactPowersOfTen[scale];
    return p;
}

}  // namespace

bool ParseVrmlNumber(std::string_view text, double& value, bool* hexadecimal) {
    if (hexadecimal) *hexadecimal = false;
    if (text.empty()) return false;
    std::string_view body = text;
    bool negative = false;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        if (hexadecimal) *hexadecimal = true;
        return parseHex(body.substr(2), negative, value);
    }
    // from_chars takes no "+" and would read "inf" and "nan": only digits or a
    // point may start the rest.
    if (body.empty() || !((body[0] >= '0' && body[0] <= '9') || body[0] == '.')) return false;
    double v = 0;
    if (exactDecimal(body.data(), body.data() + body.size(), v) == body.data() + body.size()) {
        value = negative ? -v : v;
        return true;
    }
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
    if (end != body.data() + body.size()) return false;
    if (ec == std::errc::result_out_of_range) {
        // Too small for a double is zero; too large is an error.
        size_t e = body.find_first_of("eE");
        if (e == std::string_view::npos || e + 1 >= body.size() || body[e + 1] != '-') return false;
        v = 0;
    } else if (ec != std::errc()) {
        return false;
    }
    value = negative ? -v : v;
    return true;
}

std::string UnescapeVrmlString(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
        out += raw[i];
    }
    return out;
}

VrmlLexer::VrmlLexer(std::string_view text) : text_(text) { advance(); }

VrmlToken VrmlLexer::next() {
    VrmlToken t = current_;
    if (t.kind != VrmlTokenKind::End) advance();
    return t;
}

// A line ends with LF, CR LF, or a lone CR (as old Macintosh programs wrote).
// Returns true and steps over it when pos is at a line end.
bool VrmlLexer::lineEnd() {
    char c = text_[pos_];
    if (c != '\n' && c != '\r') return false;
    ++pos_;
    if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    ++line_;
    return true;
}

void VrmlLexer::skipBlanks() {
    while (pos_ < text_.size()) {
        char c = text_[pos_];
        if (lineEnd()) {
            continue;
        } else if (isBlank(c)) {
            ++pos_;
        } else if (c == kEndOfText) {
            pos_ = text_.size();
        } else if (c == '#') {
            while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
        } else {
            break;
        }
    }
}

void VrmlLexer::advance() {
    skipBlanks();
    current_ = VrmlToken{};
    current_.line = line_;
    if (pos_ >= text_.size()) return;

    char c = text_[pos_];
    auto single = [&](VrmlTokenKind kind) {
        current_.kind = kind;
        current_.text = text_.substr(pos_, 1);
        ++pos_;
    };
    switch (c) {
        case '{':
            return single(VrmlTokenKind::OpenBrace);
        case '}':
            return single(VrmlTokenKind::CloseBrace);
        case '[':
            return single(VrmlTokenKind::OpenBracket);
        case ']':
            return single(VrmlTokenKind::CloseBracket);
        case '"': {
            size_t start = ++pos_;
            int start_line = line_;
            while (pos_ < text_.size() && text_[pos_] != '"') {
                if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) ++pos_;
                if (!lineEnd()) ++pos_;
            }
            if (pos_ >= text_.size()) throw VrmlError("string without its closing quote", start_line);
            current_.kind = VrmlTokenKind::String;
            current_.text = text_.substr(start, pos_ - start);
            ++pos_;
            return;
        }
        default:
            break;
    }

    size_t start = pos_;
    pos_ = wordEnd(pos_);
    if (pos_ == start) {
        unsigned char u = static_cast<unsigned char>(c);
        std::string shown = u >= 0x21 && u < 0x7f ? std::string("'") + c + "'" : "code " + std::to_string(u);
        throw VrmlError("unexpected character " + shown, line_);
    }
    current_.text = text_.substr(start, pos_ - start);
    if (startsNumber(c) && ParseVrmlNumber(current_.text, current_.number, &current_.hexadecimal)) {
        current_.kind = VrmlTokenKind::Number;
    } else {
        current_.kind = VrmlTokenKind::Identifier;
        current_.notANumber = startsNumber(c);
    }
}

size_t VrmlLexer::wordEnd(size_t from) const {
    while (from < text_.size() && !endsWord(text_[from])) ++from;
    return from;
}

template <class More, class Read>
void VrmlLexer::takeRun(More more, Read read) {
    // The token after the current one starts here: advance() has already
    // stepped past the current one.
    const char* const data = text_.data();
    const char* const end = data + text_.size();
    const char* p = data + pos_;  // kept in a register, not in pos_, while the run lasts
    while (more()) {
        // The blanks of a list of numbers; anything else (a line end, a
        // comment) the full rules skip.
        while (p < end && (*p == ' ' || *p == ',' || *p == '\t')) ++p;
        if (p < end && !startsNumber(*p)) {
            pos_ = static_cast<size_t>(p - data);
            skipBlanks();
            p = data + pos_;
            if (p == end || !startsNumber(*p)) break;
        }
        if (p == end) break;
        const char* const stop = read(p, end);
        if (!stop) break;
        p = stop;
    }
    pos_ = static_cast<size_t>(p - data);
    // Whatever stopped the run becomes the current token, read the usual way.
    advance();
}

VrmlNumberWord VrmlLexer::takeHexadecimal() {
    VrmlNumberWord taken = hexadecimal_;
    hexadecimal_ = {};
    return taken;
}

void VrmlLexer::takeNumbers(std::vector<double>& out, size_t limit) {
    if (current_.hexadecimal && hexadecimal_.text.empty()) hexadecimal_ = {current_.text, current_.line};
    out.push_back(current_.number);
    takeRun([&] { return out.size() < limit; },
            [&](const char* p, const char* end) -> const char* {
                // Runs of the common decimals are read a block at a time.
                if (const char* const after = numberBlocks(p, end, out, limit, line_, true, blockDecimal); after != p)
                    return after;
                // A plain decimal is read as the word is found; the rest
                // (hexadecimal, long, odd) as advance() reads a word.
                const bool negative = *p == '-';
                const char* body = p + (*p == '+' || *p == '-' ? 1 : 0);
                double value = 0;
                const char* stop = exactDecimal(body, end, value);
                if (stop && (stop == end || endsWord(*stop))) {
                    out.push_back(negative ? -value : value);
                    return stop;
                }
                const size_t from = static_cast<size_t>(p - text_.data());
                const size_t word_end = wordEnd(from);
                const std::string_view word = text_.substr(from, word_end - from);
                bool hexadecimal = false;
                if (!ParseVrmlNumber(word, value, &hexadecimal)) return nullptr;
                if (hexadecimal && hexadecimal_.text.empty()) hexadecimal_ = {word, line_};
                out.push_back(value);
                return text_.data() + word_end;
            });
}

bool VrmlLexer::currentIsPlainInteger() const {
    if (current_.kind != VrmlTokenKind::Number) return false;
    const char* const end = current_.text.data() + current_.text.size();
    int32_t value = 0;
    return plainInteger(current_.text.data(), end, value) == end;
}

void VrmlLexer::takeIntegers(std::vector<int32_t>& out, size_t limit) {
    int32_t value = 0;
    plainInteger(current_.text.data(), current_.text.data() + current_.text.size(), value);
    out.push_back(value);
    takeRun([&] { return out.size() < limit; },
            [&](const char* p, const char* end) {
                // Runs of the common integers are read a block at a time.
                if (const char* const after = numberBlocks(p, end, out, limit, line_, false, blockInteger); after != p)
                    return after;
                // Any other number ends the run: the caller reads it as one.
                const char* stop = plainInteger(p, end, value);
                if (stop) out.push_back(value);
                return stop;
            });
}

size_t VrmlLexer::numbersBeforeBracket() const {
    const size_t start = static_cast<size_t>(current_.text.data() - text_.data());
    size_t close = text_.find(']', start);
    if (close == std::string_view::npos) close = text_.size();
    // A number takes one character at least and a blank after it.
    return (close - start + 1) / 2;
}

}  // namespace mesharo
