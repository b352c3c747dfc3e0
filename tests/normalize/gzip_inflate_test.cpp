/*
 * Checks Gunzip from both sides: well-formed gzip data must unpack to exactly the expected text,
 * and cut, altered, oversized or malformed data must end in a VrmlError. The text of
 * primitives.wrl is the yardstick for several packed copies of it. Damage is made in memory by
 * trimming or changing a packed copy, while subtler header and code faults come as fixtures of
 * their own.
 */
#include "normalize/gzip_inflate.h"

#include <string>

#include <gtest/gtest.h>

#include "normalize/vrml_lexer.h"
#include "normalize_test_support.h"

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
    // Starting at 2 leaves the two gzip magic bytes in place, so each piece still looks like gzip
    // and has to fail for being incomplete.
    for (size_t cut = 2; cut < packed.size(); cut += 7) {
        EXPECT_THROW(Gunzip(packed.substr(0, cut)), VrmlError) << "cut after " << cut << " bytes";
    }
    // Starts after the fixed ten-byte header. A flipped bit can still decode as valid deflate
    // data, and then only the checksum or length in the trailer gives it away.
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
        // Three bytes less cuts into the eight-byte trailer: the compressed data and its checksum
        // are whole, only the length field is short.
        Gunzip(packed.substr(0, packed.size() - 3));
        ADD_FAILURE() << "a cut-off file was unpacked";
    } catch (const VrmlError& e) {
        EXPECT_STREQ(e.what(), "the gzip-compressed file is damaged: it ends too early");
    }
    // The explicit length 6 is needed because the literal begins with a zero byte; without it the
    // string would be empty and nothing would be appended.
    EXPECT_EQ(Gunzip(packed + std::string("\0\0junk", 6)), Fixture("primitives.wrl"));
}

}  // namespace
