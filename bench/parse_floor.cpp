#include "bench/parse_floor.h"

#include <fcntl.h>
#include <unistd.h>
#include <array>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace mesharo::bench {

namespace {

constexpr std::size_t kBlock = 1 << 20;

// Feeds the file to `scan` in blocks. `scan(begin, end, at_end)` returns how
// far it got; the unscanned rest (a line or token cut by the block's end)
// moves to the front and the next block is read behind it.
template <typename Scan>
void readInBlocks(const std::string& path, Scan&& scan) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    std::vector<char> buffer(kBlock);
    std::size_t kept = 0;
    for (;;) {
        if (kept == buffer.size()) buffer.resize(buffer.size() * 2);  // one piece longer than a block
        const ssize_t got = ::read(fd, buffer.data() + kept, buffer.size() - kept);
        if (got < 0) {
            ::close(fd);
            throw std::runtime_error("cannot read " + path);
        }
        const std::size_t filled = kept + static_cast<std::size_t>(got);
        const bool at_end = got == 0;
        const char* const done = scan(buffer.data(), buffer.data() + filled, at_end);
        if (at_end) break;
        kept = static_cast<std::size_t>(buffer.data() + filled - done);
        std::memmove(buffer.data(), done, kept);
    }
    ::close(fd);
}

// Parses [p, end) if it is a number; returns false for any other token.
bool number(const char* p, const char* end, FloorResult& result) {
    if (p < end && *p == '+') ++p;  // VRML allows it, from_chars does not
    double value = 0;
    if (std::from_chars(p, end, value).ec != std::errc()) return false;
    ++result.numbers;
    result.sum += value;
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

FloorResult ExporterLayoutFloor(const std::string& path) {
    FloorResult result;
    readInBlocks(path, [&](const char* p, const char* end, bool at_end) {
        for (;;) {
            const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (!eol) {
                if (!at_end) return p;
                eol = end;
            }
            const char* q = p;
            while (q < eol) {
                if (isDigit(*q) || *q == '-') {
                    double value = 0;
                    const auto parsed = std::from_chars(q, eol, value);
                    if (parsed.ec == std::errc()) {
                        ++result.numbers;
                        result.sum += value;
                        q = parsed.ptr;
                        continue;
                    }
                }
                ++q;
            }
            if (eol == end) return end;
            p = eol + 1;
        }
    });
    return result;
}

FloorResult VrmlTokenFloor(const std::string& path) {
    // The characters that end a word token: blanks, commas, brackets, braces,
    // a quote and a comment's #.
    static const auto separators = [] {
        std::array<bool, 256> table{};
        for (const unsigned char c : std::string_view(" \t\r\n,[]{}\"#", 12)) table[c] = true;
        return table;
    }();
    FloorResult result;
    readInBlocks(path, [&](const char* p, const char* end, bool at_end) {
        while (p < end) {
            const char c = *p;
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',') {
                ++p;
            } else if (c == '[' || c == ']' || c == '{' || c == '}') {
                ++p;
            } else if (c == '#') {
                const void* eol = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
                if (!eol && !at_end) return p;
                p = eol ? static_cast<const char*>(eol) + 1 : end;
            } else if (c == '"') {
                const char* q = p + 1;
                while (q < end && *q != '"') q += *q == '\\' ? 2 : 1;
                if (q >= end && !at_end) return p;
                p = q < end ? q + 1 : end;
            } else {
                const char* q = p + 1;
                while (q < end && !separators[static_cast<unsigned char>(*q)]) ++q;
                if (q == end && !at_end) return p;
                if (isDigit(c) || c == '-' || c == '+' || c == '.') number(p, q, result);
                p = q;
            }
        }
        return end;
    });
    return result;
}

}  // namespace mesharo::bench
