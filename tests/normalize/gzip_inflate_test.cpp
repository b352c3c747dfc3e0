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

}  // namespace
