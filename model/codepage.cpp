/*
 * Converts between UTF-8 and Windows-1251 through iconv, with its own check of what valid UTF-8
 * is. The conversions share one loop, which stops at the first character it cannot convert and
 * leaves the input view there; the caller then writes a substitute and resumes, or reports the
 * character. Mixed text is split into valid sequences, copied as they are, and runs of other
 * bytes, decoded as Windows-1251.
 */
#include "model/codepage.h"

#include <iconv.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace mesharo {

namespace {

// One conversion descriptor per call: cheap next to a name, and safe for the
// converter's parallel jobs.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(::iconv_open(to, from)) {
        // Throwing from the constructor means the destructor does not run, so iconv_close never
        // gets the failed descriptor.
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv cannot convert to " + std::string(to));
    }
    ~Iconv() { ::iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts as much as it can; returns false and leaves `in` at the
    // offending position when a character cannot be converted.
    bool convert(std::string_view& in, std::string& out) {
        char buffer[256];
        while (!in.empty()) {
            char* src = const_cast<char*>(in.data());
            std::size_t src_left = in.size();
            char* dst = buffer;
            std::size_t dst_left = sizeof buffer;
            const std::size_t rc = ::iconv(cd_, &src, &src_left, &dst, &dst_left);
            // Output and input are both brought up to date before the error test, so the text
            // ahead of a bad character is kept and `in` starts exactly at it.
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            in.remove_prefix(in.size() - src_left);
            // E2BIG only says that the buffer is full: the loop goes round with it emptied. Other
            // errors are left to the caller.
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
        }
        return true;
    }

private:
    iconv_t cd_;
};

// Length of the UTF-8 sequence that starts with `lead`, 1 for a stray byte.
std::size_t utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

}  // namespace

std::string EncodeWindows1251(std::string_view utf8) {
    Iconv cd("WINDOWS-1251", "UTF-8");
    std::string out;
    out.reserve(utf8.size());
    while (!cd.convert(utf8, out)) {
        out.push_back('?');
        std::size_t skip = utf8SequenceLength(static_cast<unsigned char>(utf8.front()));
        // A truncated or malformed sequence: skip only its lead byte.
        for (std::size_t i = 1; i < skip; ++i) {
            if (i >= utf8.size() || (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
                skip = 1;
                break;
            }
        }
        utf8.remove_prefix(skip);
    }
    return out;
}

bool EncodeWindows1251Exactly(std::string_view utf8, std::string& out, std::string& missing) {
    Iconv cd("WINDOWS-1251", "UTF-8");
    // convert appends, so old contents must go first. On failure `out` keeps the part converted
    // before the missing character.
    out.clear();
    if (cd.convert(utf8, out)) return true;
    std::size_t length = utf8SequenceLength(static_cast<unsigned char>(utf8.front()));
    if (length > utf8.size() || !IsUtf8(utf8.substr(0, length))) length = 1;
    missing.assign(utf8.substr(0, length));
    return false;
}

namespace {

// The length of the valid UTF-8 sequence at bytes[k], 0 when none starts there.
std::size_t validSequenceAt(std::string_view bytes, std::size_t k) {
    const auto lead = static_cast<unsigned char>(bytes[k]);
    if (lead < 0x80) return 1;
    const std::size_t length = utf8SequenceLength(lead);
    // ASCII has already returned, so a length of 1 means a byte that cannot lead a sequence. The
    // size test also makes the read of the second byte valid.
    if (length == 1 || k + length > bytes.size()) return 0;
    const auto second = static_cast<unsigned char>(bytes[k + 1]);
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second > 0x8F))
        return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(bytes[k + i]) & 0xC0) != 0x80) return 0;
    return length;
}

}  // namespace

bool IsUtf8(std::string_view bytes) {
    for (std::size_t k = 0; k < bytes.size();) {
        const std::size_t length = validSequenceAt(bytes, k);
        if (length == 0) return false;
        k += length;
    }
    return true;
}

std::string Utf8Text(std::string_view bytes) {
    if (IsUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    std::size_t stray = 0;  // the first of the bytes that start no sequence, up to k
    // The loop runs one step past the end: that last pass appends nothing itself but flushes stray
    // bytes that end the text.
    for (std::size_t k = 0; k <= bytes.size();) {
        const std::size_t length = k < bytes.size() ? validSequenceAt(bytes, k) : 1;
        if (length == 0) {
            ++k;
            continue;
        }
        // Strays are decoded as one run when the next valid sequence is met. For 41 CF F0 42, "A"
        // is copied, CF and F0 start no sequence, and at 42 both are decoded together before "B"
        // is added.
        if (k > stray) out += DecodeWindows1251(bytes.substr(stray, k - stray));
        out.append(bytes.substr(k, std::min(length, bytes.size() - k)));
        k += length;
        stray = k;
    }
    return out;
}

std::string CodePointText(std::string_view utf8) {
    static const char kHex[] = "0123456789ABCDEF";
    const auto hex = [](std::uint32_t value, int digits) {
        std::string text;
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text += kHex[(value >> shift) & 15];
        return text;
    };
    if (utf8.empty()) return {};
    const auto lead = static_cast<unsigned char>(utf8[0]);
    const std::size_t length = utf8SequenceLength(lead);
    if (lead >= 0x80 && (length == 1 || length > utf8.size() || !IsUtf8(utf8.substr(0, length))))
        return "byte 0x" + hex(lead, 2);
    // The shift leaves only the lead's payload bits: for length 3 the mask is 0x0F. E6 97 A5 gives
    // 6, then 0x197, then 0x65E5.
    std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3Fu);
    // At least four digits are written, so "A" is U+0041.
    return "U+" + hex(code, code > 0xFFFFF ? 6 : code > 0xFFFF ? 5 : 4);
}

std::string DecodeWindows1251(std::string_view bytes) {
    Iconv cd("UTF-8", "WINDOWS-1251");
    std::string out;
    out.reserve(bytes.size() * 2);
    while (!cd.convert(bytes, out)) {
        out += "\xEF\xBF\xBD";
        // Windows-1251 has one byte to a character, so dropping a single byte resumes at the next
        // character.
        bytes.remove_prefix(1);
    }
    return out;
}

}  // namespace mesharo
