#include "vrml97/gzip_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "vrml97/vrml_lexer.h"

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

// Deflate packs at most 258 bytes into 2 bits, so no data unpacks to more
// than this many times its size.
constexpr size_t kMostDeflateRatio = 1032;

// The size of the unpacked text as far as the bytes tell it: the length in
// the last member's trailer (the text's length when there is one member),
// held to what deflate can unpack from the bytes there are. A guess for
// sizing the buffer, nothing more: the trailer may be wrong or not there.
size_t sizeHint(std::string_view in) {
    constexpr size_t kLeast = size_t{1} << 16;
    if (in.size() < 18) return kLeast;
    const auto* tail = reinterpret_cast<const unsigned char*>(in.data() + in.size() - 4);
    const size_t length = size_t{tail[0]} | size_t{tail[1]} << 8 | size_t{tail[2]} << 16 | size_t{tail[3]} << 24;
    const size_t most = in.size() <= SIZE_MAX / kMostDeflateRatio ? in.size() * kMostDeflateRatio : SIZE_MAX;
    return std::max(std::min(length, most), kLeast);
}

// Where unpacked bytes go: `data` while there is room, past that they are
// only counted.
struct Output {
    char* data = nullptr;
    size_t capacity = 0;
    size_t total = 0;  // bytes unpacked so far, those not kept included
};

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

    // Unpacks the member at the start of in into out; returns the bytes of
    // in it took up.
    size_t member(std::string_view in, Output& out, size_t max_size) {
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
            if (out.total > max_size) tooLarge();
            const bool kept = out.total < out.capacity;
            char* const to = kept ? out.data + out.total : scratch_;
            // Never more than one byte past the limit: that byte says the
            // limit is passed.
            const size_t room = std::min(
                {kept ? out.capacity - out.total : sizeof scratch_, max_size + 1 - out.total, size_t{UINT_MAX}});
            z_.next_out = reinterpret_cast<Bytef*>(to);
            z_.avail_out = static_cast<uInt>(room);
            const uInt in_before = z_.avail_in;
            const int status = inflate(&z_, Z_NO_FLUSH);
            out.total += room - z_.avail_out;
            if (status == Z_STREAM_END) {
                if (out.total > max_size) tooLarge();
                return taken - z_.avail_in;
            }
            if (status == Z_DATA_ERROR) damaged(reason(z_.msg));
            if (status == Z_MEM_ERROR) throw std::bad_alloc();
            const bool stuck = status == Z_BUF_ERROR || (z_.avail_in == in_before && z_.avail_out != 0);
            if (stuck && z_.avail_in == 0 && taken == in.size()) damaged("it ends too early");
            if (status != Z_OK && status != Z_BUF_ERROR) damaged(reason(z_.msg));
        }
    }

    // Every member of in, one after the other, into out.
    void members(std::string_view in, Output& out, size_t max_size) {
        size_t pos = 0;
        while (pos < in.size()) {
            if (!IsGzip(in.substr(pos))) {
                if (pos > 0) break;  // trailing bytes after the last member are ignored, as gzip does
                damaged("no gzip header");
            }
            pos += member(in.substr(pos), out, max_size);
        }
    }

private:
    [[noreturn]] static void tooLarge() {
        throw VrmlError("the gzip-compressed file unpacks to more than the converter takes");
    }

    z_stream z_{};
    char scratch_[size_t{1} << 16];  // where the bytes only counted go
};

}  // namespace

bool IsGzip(std::string_view bytes) {
    return bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0x1f && static_cast<uint8_t>(bytes[1]) == 0x8b;
}

UnpackedText GunzipText(std::string_view in, size_t max_size) {
    // A buffer of the size the trailer gives, unpacked into in one pass; when
    // the text turns out longer, the pass goes on only counting (and refuses
    // what passes the limit, having held no more than the first buffer), and
    // a second pass unpacks into a buffer of the length counted.
    UnpackedText text;
    text.resize(std::min(sizeHint(in), max_size + 1));  // left unset: zlib writes it
    const auto stream = std::make_unique<GzipStream>();
    Output out{text.data(), text.size()};
    stream->members(in, out, max_size);
    if (out.total > text.size()) {
        UnpackedText().swap(text);
        text.resize(out.total);
        Output again{text.data(), text.size()};
        stream->members(in, again, max_size);
        out = again;
    }
    text.resize(out.total);
    return text;
}

std::string Gunzip(std::string_view in, size_t max_size) {
    const UnpackedText text = GunzipText(in, max_size);
    return std::string(text.data(), text.size());
}

}  // namespace mesharo
