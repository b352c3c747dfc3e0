#include "model/codepage.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace mesharo {

namespace {

// One conversion descriptor per call: cheap next to a name, and safe for the
// converter's parallel jobs.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(::iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert to " + std::string(to));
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
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            in.remove_prefix(in.size() - src_left);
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

std::string DecodeWindows1251(std::string_view bytes) {
    Iconv cd("UTF-8", "WINDOWS-1251");
    std::string out;
    out.reserve(bytes.size() * 2);
    while (!cd.convert(bytes, out)) {
        out += "\xEF\xBF\xBD";
        bytes.remove_prefix(1);
    }
    return out;
}

}  // namespace mesharo
