#include "reproducers.h"

#include <zlib.h>

#include <stdexcept>

namespace mesharo::hostile {
namespace {

constexpr long long kMB = 1000 * 1000;
// What every accepted or refused file must stay below.
constexpr long long kTwoGB = 2000 * kMB;

const std::string kHeader = "#VRML V2.0 utf8\n";

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t k = 0; k < times; ++k) out += piece;
    return out;
}

// A DEF/USE tree of `levels` levels above a face set of 19 triangles, each
// with three corners of its own (the most memory a triangle takes): 19 * 2^levels
// triangles from a couple of kilobytes.
std::string doublingSoup(int levels) {
    std::string points, index;
    for (int k = 0; k < 19; ++k) {
        const std::string x = std::to_string(k);
        points += x + " 0 0, " + x + " 1 0, " + x + " 0 1, ";
        index += std::to_string(3 * k) + " " + std::to_string(3 * k + 1) + " " + std::to_string(3 * k + 2) + " -1 ";
    }
    std::string text = kHeader +
                       "Switch { choice [\nDEF L0 Shape { geometry IndexedFaceSet { coord Coordinate { point [ " +
                       points + "] } coordIndex [ " + index + "] } }\n";
    for (int k = 1; k <= levels; ++k) {
        const std::string below = "L" + std::to_string(k - 1);
        text += "DEF L" + std::to_string(k) + " Group { children [ USE " + below + " Transform { translation " +
                std::to_string(k) + " 0 0 children USE " + below + " } ] }\n";
    }
    return text + "] }\nUSE L" + std::to_string(levels) + "\n";
}

// A general file whose one list holds `mebibytes` MiB of "0 ", as gzip
// members of one MiB each: a megabyte of gzip per gigabyte.
std::string zeros(const std::string& opening, int mebibytes) {
    std::string text = GzipMembers(kHeader + opening + "\n", 1);
    text += GzipMembers(repeated("0 ", std::size_t{1} << 19), mebibytes);
    return text + GzipMembers("\n] }\n", 1);
}

}  // namespace

std::string GzipMembers(const std::string& text, int members) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string member(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(member.data());
    z.avail_out = static_cast<uInt>(member.size());
    const int status = deflate(&z, Z_FINISH);
    member.resize(z.total_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate");
    return repeated(member, static_cast<std::size_t>(members));
}

std::vector<Reproducer> Reproducers(bool small) {
    std::vector<Reproducer> table;
    const auto size = [small](int big, int little) { return small ? little : big; };

    // Twenty digits whose first twenty make a multiple of 2^64: once read as 0.
    table.push_back({"numbers-past-64-bits.wrl",
                     kHeader + "Shape { geometry IndexedFaceSet { coord Coordinate { point [ "
                               "1.8446744073709551616 0 0, 0 18446744073709551616 0, 0 0 3.6893488147419103232e-5 ] }"
                               " coordIndex [ 0 1 2 -1 ] } }\n",
                     {},
                     0,
                     "",
                     100 * kMB});
    // Hexadecimal in a float field: once 2^64, written out as a decimal that read back as 0.
    table.push_back({"hexadecimal-transparency.wrl",
                     kHeader +
                         "Shape { appearance Appearance { material Material { transparency 0xFFFFFFFFFFFFFFFF } }\n"
                         " geometry Box { } }\n",
                     {},
                     1,
                     ":2: '0xFFFFFFFFFFFFFFFF' is not a number: hexadecimal is for integer fields only",
                     100 * kMB});
    {
        // A PROTO whose body is a Group of 20,000 children, instanced 20,000
        // times: each instance once copied the whole list.
        const int n = size(20'000, 200);
        std::string text = kHeader + "PROTO W [ ] { Group { children [ DEF S Shape { geometry Box { } }" +
                           repeated(" USE S", static_cast<std::size_t>(n - 1)) + " ] } }\n" +
                           repeated("W { }\n", static_cast<std::size_t>(n));
        table.push_back({"proto-wide-body.wrl",
                         std::move(text),
                         {},
                         small ? 0 : 1,
                         small ? "" : ":2: the scene nests or reuses its nodes too deeply to be drawn",
                         200 * kMB});
    }
    {
        // 20,000 PROTOs, each instancing the one before: each instance once
        // walked the whole chain below it.
        const int n = size(20'000, 1'100);
        std::string text = kHeader + "PROTO P0 [ ] { Shape { geometry Box { } } }\n";
        for (int k = 1; k < n; ++k)
            text += "PROTO P" + std::to_string(k) + " [ ] { Group { children P" + std::to_string(k - 1) + " { } } }\n";
        text += "P" + std::to_string(n - 1) + " { }\n";
        table.push_back({"proto-chain.wrl",
                         std::move(text),
                         {},
                         1,
                         ":1001: the scene nests or reuses its nodes too deeply to be drawn",
                         200 * kMB});
    }
    {
        // A PROTO doubling 24 levels deep over a Group that draws nothing:
        // nothing to count, but 16 million nodes for the drawing to walk.
        std::string text = kHeader + "PROTO P0 [ ] { Group { } }\n";
        for (int k = 1; k <= 24; ++k) {
            const std::string below = "P" + std::to_string(k - 1) + " { }";
            text += "PROTO P" + std::to_string(k) + " [ ] { Group { children [ " + below + " " + below + " ] } }\n";
        }
        text += "P24 { }\n";
        table.push_back({"nothing-walked-16-million-times.wrl",
                         std::move(text),
                         {},
                         1,
                         "the scene nests or reuses its nodes too deeply to be drawn",
                         200 * kMB});
    }
    {
        // 200,000 one-triangle shapes of distinct materials: each once looked
        // through all the parts before it.
        const int n = size(200'000, 300);
        std::string text = kHeader;
        for (int k = 0; k < n; ++k)
            text += "Shape { appearance Appearance { material Material { diffuseColor " +
                    std::to_string(static_cast<double>(k) / n) +
                    " 0 0 } } geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] } "
                    "coordIndex [ 0 1 2 ] } }\n";
        table.push_back({"distinct-materials.wrl.gz", GzipMembers(text, 1), {}, 0, "", 1000 * kMB});
    }
    {
        // 4,000 gzip members of 64 KB each: each once zero-filled as much as
        // was unpacked before it.
        std::string text = GzipMembers(kHeader, 1) + GzipMembers(std::string(64 * 1024, ' '), size(4'000, 40)) +
                           GzipMembers("Shape { geometry Box { } }\n", 1);
        table.push_back({"many-gzip-members.wrl.gz", std::move(text), {}, 0, "", 1000 * kMB});
    }
    // A megabyte of gzip holding a gigabyte of "0 ": the text was bounded,
    // the numbers made of it were not.
    const std::string too_many = "the file holds more than 84000000 numbers";
    table.push_back({"zeros-in-points.wrl.gz",
                     zeros("Coordinate { point [", size(1000, 32)),
                     {},
                     small ? 0 : 1,
                     small ? "" : ":3: " + too_many,
                     kTwoGB});
    table.push_back({"zeros-in-coordindex.wrl.gz",
                     zeros("IndexedFaceSet { coordIndex [", size(1000, 32)),
                     {},
                     small ? 0 : 1,
                     small ? "" : ":3: " + too_many,
                     kTwoGB});
    if (!small) {
        // 183 bytes inlining two such files: every parsed scene was kept.
        const std::string zero_file = zeros("Coordinate { point [", 1000);
        table.push_back({"inlines-two-gigabytes.wrl",
                         kHeader + "Inline { url \"a.wrl.gz\" }\nInline { url \"b.wrl.gz\" }\n",
                         {{"a.wrl.gz", zero_file}, {"b.wrl.gz", zero_file}},
                         0,
                         ":2: warning: Inline \"a.wrl.gz\" is not read: a.wrl.gz:3: the files read hold more than "
                         "84000000 numbers",
                         kTwoGB});
        // Just over the gigabyte gzip may unpack to: the buffer once doubled
        // before the limit was looked at.
        table.push_back({"gzip-past-its-limit.wrl.gz",
                         zeros("Coordinate { point [", 1025),
                         {},
                         1,
                         "the gzip-compressed file unpacks to more than the converter takes",
                         kTwoGB});
    }
    {
        // One list of 200,000 points drawn 1,024 times by a face set of one
        // triangle: each drawing once read, and kept room for, the whole list.
        std::string text =
            kHeader + "Switch { choice [\nDEF L0 Shape { geometry IndexedFaceSet { coord Coordinate { point [ " +
            repeated("0 0 0, ", static_cast<std::size_t>(size(200'000, 2'000))) + "] } coordIndex [ 0 1 2 ] } }\n";
        for (int k = 1; k <= 10; ++k) {
            const std::string below = "USE L" + std::to_string(k - 1);
            text += "DEF L" + std::to_string(k) + " Group { children [ " + below + " " + below + " ] }\n";
        }
        text += "] }\nUSE L10\n";
        table.push_back({"one-point-list-drawn-often.wrl",
                         std::move(text),
                         {},
                         small ? 0 : 1,
                         small ? "" : "points in all; the limit is 60000000, 10 for every triangle",
                         200 * kMB});
    }
    // DEF/USE of 9,961,472 triangles in 2 KB: under the old default limit, and
    // 2.15 GB at its peak. Half of it stays under the limit, and 2 GB.
    table.push_back({"def-use-ten-million.wrl",
                     doublingSoup(size(19, 10)),
                     {},
                     small ? 0 : 1,
                     small ? "" : "the limit is 6000000 triangles",
                     200 * kMB});
    if (!small) table.push_back({"def-use-five-million.wrl", doublingSoup(18), {}, 0, "", kTwoGB});
    return table;
}

}  // namespace mesharo::hostile
