#include "vrml97/gzip_inflate.h"

#include <zlib.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "normalize_test_support.h"
#include "support/peak_memory.h"
#include "vrml97/vrml_lexer.h"

using namespace mesharo;
using namespace mesharo::test;

namespace {

TEST(Gunzip, UnpacksStoredFixedAndDynamicBlocksAndSeveralMembers) {
    const std::string primitives = Fixture("primitives.wrl");
    EXPECT_EQ(Gunzip(Fixture("primitives-stored.wrl.gz")), primitives);       // stored blocks, a file name
    EXPECT_EQ(Gunzip(Fixture("primitives-packed.wrl.gz")), primitives);       // dynamic codes
    EXPECT_EQ(Gunzip(Fixture("primitives-two-members.wrl.gz")), primitives);  // two members in a row
    EXPECT_EQ(Gunzip(Fixture("box-fixed-codes.wrl.gz")), "#VRML V2.0 utf8\nShape { geometry Box { } }\n");
}

TEST(Gunzip, ACompressedFileNormalisesLikeThePlainOne) {
    EXPECT_EQ(NormalizeVrml(Fixture("primitives-packed.wrl.gz")).text, NormalizeVrml(Fixture("primitives.wrl")).text);
}

TEST(Gunzip, DamagedDataIsRefusedNeverReadAsSomethingElse) {
    const std::string packed = Fixture("primitives-packed.wrl.gz");
    for (size_t cut = 2; cut < packed.size(); cut += 7) {
        EXPECT_THROW(Gunzip(packed.substr(0, cut)), VrmlError) << "cut after " << cut << " bytes";
    }
    for (size_t at = 10; at < packed.size(); at += 5) {
        std::string damaged = packed;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
        EXPECT_THROW(Gunzip(damaged), VrmlError) << "byte " << at << " changed";
    }
    try {
        Gunzip(Fixture("primitives-packed.wrl.gz"), 1000);
        ADD_FAILURE() << "unpacked beyond the limit";
    } catch (const VrmlError& e) {
        EXPECT_STREQ(e.what(), "the gzip-compressed file unpacks to more than the converter takes");
    }
}

// Streams that a lenient inflater would unpack but gzip(1) refuses: each file
// is a correct member but for the one fault its name says.
TEST(Gunzip, RefusesWhatGzipRefusesWithTheReason) {
    const Refusal cases[] = {
        {"reserved-flag-bit.wrl.gz", 0, "the gzip-compressed file is damaged: a header flag that gzip does not define"},
        {"header-checksum-wrong.wrl.gz", 0, "the gzip-compressed file is damaged: its header checksum does not match"},
        {"incomplete-literal-code.wrl.gz", 0, "the gzip-compressed file is damaged: its code lengths"},
        {"incomplete-code-length-code.wrl.gz", 0, "the gzip-compressed file is damaged: its code lengths"},
    };
    for (const Refusal& c : cases) ExpectRefused(c);
    // A good file read after them unpacks as before.
    EXPECT_EQ(Gunzip(Fixture("box-fixed-codes.wrl.gz")), "#VRML V2.0 utf8\nShape { geometry Box { } }\n");
}

TEST(Gunzip, ACutOffFileSaysSoAndBytesAfterTheLastMemberAreIgnored) {
    const std::string packed = Fixture("primitives-packed.wrl.gz");
    try {
        Gunzip(packed.substr(0, packed.size() - 3));
        ADD_FAILURE() << "a cut-off file was unpacked";
    } catch (const VrmlError& e) {
        EXPECT_STREQ(e.what(), "the gzip-compressed file is damaged: it ends too early");
    }
    EXPECT_EQ(Gunzip(packed + std::string("\0\0junk", 6)), Fixture("primitives.wrl"));
}

#ifndef MESHARO_UNDER_ASAN

// One gzip member holding `text`, packed as tightly as zlib packs.
std::string gzipMember(const std::string& text) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return status == Z_STREAM_END ? out : std::string();
}

std::string repeated(const std::string& member, std::size_t times) {
    std::string out;
    out.reserve(member.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += member;
    return out;
}

constexpr long long kMiB = 1 << 20;

// Many small members: the text is held once at its own length, whatever the
// number of members (not grown member by member, nor zero-filled ahead).
TEST(Gunzip, ManyMembersAreHeldAtTheTextsLength) {
    std::string piece;
    while (piece.size() < 65536) piece += "Shape { geometry Box { size 1 2 3 } }\n";
    piece.resize(65536);
    const std::string member = gzipMember(piece);
    ASSERT_FALSE(member.empty());
    constexpr std::size_t kMembers = 4000;  // 250 MiB of text from 1 MB or so
    const std::string packed = repeated(member, kMembers);
    const long long text_size = static_cast<long long>(kMembers * piece.size());
    const long long growth = test::PeakGrowth([&] {
        const UnpackedText text = GunzipText(packed);
        if (static_cast<long long>(text.size()) != text_size) throw std::runtime_error("wrong length");
        for (std::size_t i = 0; i < kMembers; i += 997) {
            if (std::string_view(text.data() + i * piece.size(), piece.size()) != piece)
                throw std::runtime_error("wrong text");
        }
    });
    if (growth < 0) FAIL() << "the text unpacked wrong, or peak memory cannot be measured here";
    EXPECT_LE(growth, text_size + 24 * kMiB)
        << "grew by " << growth / kMiB << " MiB for " << text_size / kMiB << " MiB";
    std::printf("[ memory   ] %zu members: %lld MiB for %lld MiB of text\n", kMembers, growth / kMiB, text_size / kMiB);
}

// A megabyte of members that unpacks past the limit is refused holding
// little more than what one member gives, and says why; so is one member
// whose trailer says it holds little.
TEST(Gunzip, ContentBeyondTheLimitIsRefusedBeforeItIsHeld) {
    const std::string zeros(std::size_t{1} << 20, '\0');
    const std::string member = gzipMember(zeros);
    ASSERT_FALSE(member.empty());
    const std::string bomb = repeated(member, 1025);  // 1 GiB and 1 MiB of zeros
    const auto refused = [](const std::string& packed, std::size_t limit) {
        try {
            (void)GunzipText(packed, limit);
        } catch (const VrmlError& e) {
            if (std::string(e.what()) == "the gzip-compressed file unpacks to more than the converter takes") return;
        }
        throw std::runtime_error("not refused");
    };
    const long long growth = test::PeakGrowth([&] { refused(bomb, std::size_t{1} << 30); });
    if (growth < 0) FAIL() << "not refused as too large, or peak memory cannot be measured here";
    EXPECT_LE(growth, 16 * kMiB) << "grew by " << growth / kMiB << " MiB";
    std::printf("[ memory   ] 1 GiB of zeros in %zu KiB refused: %lld MiB\n", bomb.size() >> 10, growth / kMiB);
    // Where the limit falls exactly on the text's length, the text is taken.
    EXPECT_EQ(GunzipText(repeated(member, 3), 3 * zeros.size()).size(), 3 * zeros.size());
    EXPECT_THROW(GunzipText(repeated(member, 3), 3 * zeros.size() - 1), VrmlError);
    // A trailer that understates the length changes nothing but the memory.
    std::string lying = member;
    lying[lying.size() - 3] = 0;  // 1 MiB said as 0
    EXPECT_EQ(Gunzip(member + lying, 2 * zeros.size()).size(), 2 * zeros.size());
}

#endif

}  // namespace
