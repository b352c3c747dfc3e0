#include "normalize/gzip_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <string>

#include "normalize/vrml_lexer.h"

namespace mesharo {
namespace {

[[noreturn]] void damaged(std::string_view what) {
    throw VrmlError("the gzip-compressed file is damaged: " + std::string(what));
}

// zlib's reasons in the words of the program's other messages; a reason not
// listed is passed on as zlib gives it.
std::string_view reason(const char* zlib_message) {
    struct Said {
        std::string_view zlib, ours;
    };
    static constexpr Said kReasons[] = {
        {"unknown header flags set", "a header flag that gzip does not define"},
        {"header crc mismatch", "its header checksum does not match"},
        {"incorrect data check", "its checksum does not match"},
        {"incorrect length check", "its length does not match"},
        {"unknown compression method", "a compression method other than deflate"},
        {"invalid code lengths set", "its code lengths"},
        {"invalid literal/lengths set", "its code lengths"},
        {"invalid distances set", "its code lengths"},
        {"invalid distance too far back", "a distance reaching before the start"},
    };
    if (zlib_message == nullptr) return "a fault zlib does not name";
    for (const Said& s : kReasons)
        if (s.zlib == zlib_message) return s.ours;
    return zlib_message;
}

// One z_stream, ended whatever way the unpacking leaves.
class GzipStream {
public:
    GzipStream() {
        // 16 + 15: a gzip header and trailer around deflate data with the
        // largest window; zlib then checks the header flags, the header
        // checksum, the data checksum and the length.
        if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
    }
    ~GzipStream() { inflateEnd(&z_); }
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    // Unpacks the member at the start of in, appending to out; returns the
    // bytes it took up.
    size_t member(std::string_view in, std::string& out, size_t max_size) {
        if (inflateReset(&z_) != Z_OK) throw std::bad_alloc();
        z_.avail_in = 0;  // what the last member left over is fed again from in
        size_t taken = 0;
        for (;;) {
            if (z_.avail_in == 0) {
                // zlib counts in unsigned int: a file past 4 GB goes in slices.
                const size_t slice = std::min<size_t>(in.size() - taken, UINT_MAX);
                z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + taken));
                z_.avail_in = static_cast<uInt>(slice);
                taken += slice;
            }
            if (out.size() >= max_size + 1) tooLarge();
            // Room for more, but never more than one byte past the limit:
            // that byte says the limit is passed.
            const size_t used = out.size();
            const size_t room = std::min({std::max<size_t>(used, size_t{1} << 16), max_size + 1 - used,
                                          size_t{UINT_MAX}});
            out.resize(used + room);
            z_.next_out = reinterpret_cast<Bytef*>(out.data() + used);
            z_.avail_out = static_cast<uInt>(room);
            const uInt in_before = z_.avail_in;
            const int status = inflate(&z_, Z_NO_FLUSH);
            out.resize(used + room - z_.avail_out);
            if (status == Z_STREAM_END) {
                if (out.size() > max_size) tooLarge();
                return taken - z_.avail_in;
            }
            if (status == Z_DATA_ERROR) damaged(reason(z_.msg));
            if (status == Z_MEM_ERROR) throw std::bad_alloc();
            const bool stuck = status == Z_BUF_ERROR || (z_.avail_in == in_before && z_.avail_out != 0);
            if (stuck && z_.avail_in == 0 && taken == in.size()) damaged("it ends too early");
            if (status != Z_OK && status != Z_BUF_ERROR) damaged(reason(z_.msg));
        }
    }

private:
    [[noreturn]] static void tooLarge() {
        throw VrmlError("the gzip-compressed file unpacks to more than the converter takes");
    }

    z_stream z_{};
};

}  // namespace

bool IsGzip(std::string_view bytes) {
    return bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0x1f && static_cast<uint8_t>(bytes[1]) == 0x8b;
}

std::string Gunzip(std::string_view in, size_t max_size) {
    std::string out;
    GzipStream stream;
    size_t pos = 0;
    while (pos < in.size()) {
        if (!IsGzip(in.substr(pos))) {
            if (pos > 0) break;  // trailing bytes after the last member are ignored, as gzip does
            damaged("no gzip header");
        }
        pos += stream.member(in.substr(pos), out, max_size);
    }
    return out;
}

}  // namespace mesharo
