#include "normalize/gzip_inflate.h"

#include <array>
#include <cstdint>

#include "normalize/vrml_lexer.h"

namespace mesharo {
namespace {

constexpr int kMaxBits = 15;        // longest deflate code
constexpr int kMaxLiteralCodes = 286;
constexpr int kMaxDistanceCodes = 30;
constexpr int kFixedLiteralCodes = 288;

[[noreturn]] void damaged(const char* what) {
    throw VrmlError(std::string("the gzip-compressed file is damaged: ") + what);
}

uint32_t crc32(const std::string& data, size_t from) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = from; i < data.size(); ++i) c = table[(c ^ static_cast<uint8_t>(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// A canonical Huffman code: how many codes of each length, and the symbols
// in code order.
struct Huffman {
    std::array<uint16_t, kMaxBits + 1> count{};
    std::array<uint16_t, kFixedLiteralCodes> symbol{};

    // false when the lengths over-subscribe the code.
    bool build(const uint8_t* lengths, int n) {
        count.fill(0);
        for (int s = 0; s < n; ++s) ++count[lengths[s]];
        if (count[0] == n) return true;  // no codes: decoding any fails
        int left = 1;
        for (int len = 1; len <= kMaxBits; ++len) {
            left = (left << 1) - count[len];
            if (left < 0) return false;
        }
        std::array<uint16_t, kMaxBits + 1> offset{};
        for (int len = 1; len < kMaxBits; ++len) offset[len + 1] = static_cast<uint16_t>(offset[len] + count[len]);
        for (int s = 0; s < n; ++s)
            if (lengths[s] != 0) symbol[offset[lengths[s]]++] = static_cast<uint16_t>(s);
        return true;
    }
};

class Inflater {
public:
    Inflater(std::string_view in, size_t pos, std::string& out, size_t max_size)
        : in_(in), pos_(pos), out_(out), max_size_(max_size) {}

    // Inflates one deflate stream; returns the position after it.
    size_t run() {
        bool last = false;
        while (!last) {
            last = bits(1) != 0;
            switch (bits(2)) {
            case 0: stored(); break;
            case 1: fixed(); break;
            case 2: dynamic(); break;
            default: damaged("a block of an unknown type");
            }
        }
        return pos_;  // the rest of a partly used byte is dropped
    }

private:
    int bits(int need) {
        uint32_t value = bit_buffer_;
        while (bit_count_ < need) {
            if (pos_ >= in_.size()) damaged("it ends too early");
            value |= static_cast<uint32_t>(static_cast<uint8_t>(in_[pos_++])) << bit_count_;
            bit_count_ += 8;
        }
        bit_buffer_ = value >> need;
        bit_count_ -= need;
        return static_cast<int>(value & ((1u << need) - 1));
    }

    void put(char c) {
        if (out_.size() >= max_size_) throw VrmlError("the gzip-compressed file unpacks to more than the converter takes");
        out_ += c;
    }

    void stored() {
        bit_buffer_ = 0;
        bit_count_ = 0;
        if (pos_ + 4 > in_.size()) damaged("it ends too early");
        unsigned len = static_cast<uint8_t>(in_[pos_]) | static_cast<uint8_t>(in_[pos_ + 1]) << 8;
        unsigned nlen = static_cast<uint8_t>(in_[pos_ + 2]) | static_cast<uint8_t>(in_[pos_ + 3]) << 8;
        pos_ += 4;
        if (len != (~nlen & 0xFFFFu)) damaged("a stored block's length");
        if (pos_ + len > in_.size()) damaged("it ends too early");
        for (unsigned i = 0; i < len; ++i) put(in_[pos_ + i]);
        pos_ += len;
    }

    int decode(const Huffman& h) {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            code |= bits(1);
            int count = h.count[len];
            if (code - count < first) return h.symbol[index + (code - first)];
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        damaged("a code that stands for nothing");
    }

    void codes(const Huffman& lengths, const Huffman& distances) {
        static const uint16_t kLengthBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const uint8_t kLengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static const uint16_t kDistanceBase[] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                                 33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                                 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static const uint8_t kDistanceExtra[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            int symbol = decode(lengths);
            if (symbol < 256) {
                put(static_cast<char>(symbol));
            } else if (symbol == 256) {
                return;
            } else {
                symbol -= 257;
                if (symbol >= 29) damaged("a length code out of range");
                size_t len = kLengthBase[symbol] + static_cast<size_t>(bits(kLengthExtra[symbol]));
                int d = decode(distances);
                if (d >= 30) damaged("a distance code out of range");
                size_t dist = kDistanceBase[d] + static_cast<size_t>(bits(kDistanceExtra[d]));
                if (dist > out_.size() - member_start_) damaged("a distance reaching before the start");
                for (size_t i = 0; i < len; ++i) put(out_[out_.size() - dist]);
            }
        }
    }

    void fixed() {
        static const auto tables = [] {
            std::array<uint8_t, kFixedLiteralCodes + kMaxDistanceCodes> l{};
            int s = 0;
            for (; s < 144; ++s) l[static_cast<size_t>(s)] = 8;
            for (; s < 256; ++s) l[static_cast<size_t>(s)] = 9;
            for (; s < 280; ++s) l[static_cast<size_t>(s)] = 7;
            for (; s < kFixedLiteralCodes; ++s) l[static_cast<size_t>(s)] = 8;
            for (int d = 0; d < kMaxDistanceCodes; ++d) l[static_cast<size_t>(kFixedLiteralCodes + d)] = 5;
            std::array<Huffman, 2> h;
            h[0].build(l.data(), kFixedLiteralCodes);
            h[1].build(l.data() + kFixedLiteralCodes, kMaxDistanceCodes);
            return h;
        }();
        codes(tables[0], tables[1]);
    }

    void dynamic() {
        static const uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        int nlen = bits(5) + 257, ndist = bits(5) + 1, ncode = bits(4) + 4;
        if (nlen > kMaxLiteralCodes || ndist > kMaxDistanceCodes) damaged("too many codes");
        std::array<uint8_t, kMaxLiteralCodes + kMaxDistanceCodes> lengths{};
        for (int i = 0; i < ncode; ++i) lengths[kOrder[i]] = static_cast<uint8_t>(bits(3));
        Huffman code_lengths;
        if (!code_lengths.build(lengths.data(), 19)) damaged("its code lengths");
        lengths.fill(0);
        int i = 0;
        while (i < nlen + ndist) {
            int symbol = decode(code_lengths);
            if (symbol < 16) {
                lengths[static_cast<size_t>(i++)] = static_cast<uint8_t>(symbol);
                continue;
            }
            uint8_t value = 0;
            int repeat;
            if (symbol == 16) {
                if (i == 0) damaged("a repeat with nothing before it");
                value = lengths[static_cast<size_t>(i - 1)];
                repeat = 3 + bits(2);
            } else if (symbol == 17) {
                repeat = 3 + bits(3);
            } else {
                repeat = 11 + bits(7);
            }
            if (i + repeat > nlen + ndist) damaged("too many code lengths");
            while (repeat-- > 0) lengths[static_cast<size_t>(i++)] = value;
        }
        if (lengths[256] == 0) damaged("no end-of-block code");
        Huffman literal, distance;
        if (!literal.build(lengths.data(), nlen) || !distance.build(lengths.data() + nlen, ndist))
            damaged("its code lengths");
        codes(literal, distance);
    }

    std::string_view in_;
    size_t pos_;
    std::string& out_;
    size_t max_size_;
    size_t member_start_ = out_.size();
    uint32_t bit_buffer_ = 0;
    int bit_count_ = 0;
};

uint32_t le32(std::string_view in, size_t pos) {
    return static_cast<uint32_t>(static_cast<uint8_t>(in[pos])) | static_cast<uint32_t>(static_cast<uint8_t>(in[pos + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(in[pos + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(in[pos + 3])) << 24;
}

}  // namespace

bool IsGzip(std::string_view bytes) {
    return bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0x1f && static_cast<uint8_t>(bytes[1]) == 0x8b;
}

std::string Gunzip(std::string_view in, size_t max_size) {
    std::string out;
    size_t pos = 0;
    while (pos < in.size()) {
        if (!IsGzip(in.substr(pos))) {
            if (pos > 0) break;  // trailing bytes after the last member are ignored, as gzip does
            damaged("no gzip header");
        }
        if (pos + 10 > in.size()) damaged("it ends too early");
        if (static_cast<uint8_t>(in[pos + 2]) != 8) damaged("a compression method other than deflate");
        const uint8_t flags = static_cast<uint8_t>(in[pos + 3]);
        pos += 10;
        if (flags & 4) {  // extra field
            if (pos + 2 > in.size()) damaged("it ends too early");
            pos += 2 + (static_cast<uint8_t>(in[pos]) | static_cast<size_t>(static_cast<uint8_t>(in[pos + 1])) << 8);
        }
        for (uint8_t zero_ended : {uint8_t{8}, uint8_t{16}}) {  // file name, comment
            if (!(flags & zero_ended)) continue;
            while (pos < in.size() && in[pos] != '\0') ++pos;
            ++pos;
        }
        if (flags & 2) pos += 2;  // header checksum
        if (pos > in.size()) damaged("it ends too early");
        const size_t start = out.size();
        pos = Inflater(in, pos, out, max_size).run();
        if (pos + 8 > in.size()) damaged("it ends too early");
        if (le32(in, pos) != crc32(out, start)) damaged("its checksum does not match");
        if (le32(in, pos + 4) != static_cast<uint32_t>(out.size() - start)) damaged("its length does not match");
        pos += 8;
    }
    return out;
}

}  // namespace mesharo
