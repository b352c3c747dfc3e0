/*
 * Checks an exporter that turns a model into the bytes of an OGL file and puts them on disk. Small
 * builders make parts whose numbers reveal their origin, and decoders read those numbers back from
 * fixed offsets. The byte tests work in memory on one layout: a five-byte head, name lengths,
 * names, 140-byte material records, triangle counts, then 120-byte triangle records, grouped by
 * kind rather than by part. The save tests use scratch folders and compare the target, its
 * permissions and the folder listing before and after, so a leftover temporary file shows up.
 * Failures are injected by replacing single entries in a set of system calls.
 */
#include "export/ogl_writer.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/codepage.h"
#include "model/errors.h"
#include "support/files.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;
using namespace mesharo;

namespace {

// Gives two upper-case digits per byte with one blank between bytes and none at the end; empty
// input gives an empty string. The loop variable is unsigned because a negative char would print
// as FFFFFFxx and be cut off by the four-byte buffer.
std::string hex(const std::string& bytes) {
    std::string out;
    char buffer[4];
    for (unsigned char c : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X ", c);
        out += buffer;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

// Builds the value from the highest byte down, so the file is read as little-endian whatever the
// byte order of the machine. The caller must make sure that eight bytes follow the offset, as the
// index is not checked.
double doubleAt(const std::string& bytes, std::size_t offset) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
    return std::bit_cast<double>(bits);
}

float singleAt(const std::string& bytes, std::size_t offset) {
    uint32_t bits = 0;
    for (int i = 3; i >= 0; --i)
        bits = (bits << 8) | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
    return std::bit_cast<float>(bits);
}

// Reads a little-endian integer of up to eight bytes. A size of 4 passes through int32_t so that
// FF FF FF FF comes back as -1; shorter sizes stay unsigned, so two bytes FF FF would give 65535.
int64_t intAt(const std::string& bytes, std::size_t offset, int size) {
    uint64_t bits = 0;
    for (int i = size - 1; i >= 0; --i)
        bits = (bits << 8) | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
    if (size == 4) return static_cast<int32_t>(bits);
    return static_cast<int64_t>(bits);
}

TRGBA rgba(double r, double g, double b) { return {r, g, b, 1.0}; }

// Part k gets values that tell its fields apart: the material holds k + 0.1 … ,
// and triangle j coordinates 100·k + 10·j + slot.
TDetail numberedPart(int k, int triangles, std::string name) {
    // The coordinates of different parts stay apart only below ten triangles per part: triangle 10
    // of part 0 starts at 100, just as triangle 0 of part 1 does.
    TDetail part;
    const double m = k;
    part.Diffuse = {rgba(m + 0.1, m + 0.2, m + 0.3)};
    part.Specular = {rgba(m + 0.4, m + 0.5, m + 0.6)};
    part.Emission = {rgba(m + 0.7, m + 0.8, m + 0.9)};
    part.Ambient = {rgba(m + 0.25, m + 0.25, m + 0.25)};
    // Added in float, not double: the tests repeat this very expression and compare for exact
    // equality.
    part.Shininess = {static_cast<float>(m) + 0.2f};
    part.Transparency = {static_cast<float>(m) + 0.8f};
    part.Name = std::move(name);
    for (int j = 0; j < triangles; ++j) {
        const double base = 100.0 * k + 10.0 * j;
        part.Normals.push_back({base + 0, base + 1, base + 2});
        part.VertexA.push_back({base + 3, base + 4, base + 5});
        part.VertexB.push_back({base + 6, base + 7, base + 8});
        // The last two slots take .5 and .25 because base + 10 would equal the first value of the
        // next triangle. Part 1, triangle 0 ends in 109, 100.5, 100.25 and triangle 1 starts at
        // 110.
        part.VertexC.push_back({base + 9, base + 0.5, base + 0.25});
        ++part.TriangleCount;
    }
    return part;
}

// The count is taken from the model's own list, since the parameter has already been moved from at
// that point.
TModel modelOf(std::vector<TDetail> parts) {
    TModel model;
    model.Details = std::move(parts);
    model.DetailCount = static_cast<int32_t>(model.Details.size());
    return model;
}

TModel twoParts() { return modelOf({numberedPart(0, 1, "Name0"), numberedPart(1, 2, "Name1")}); }

// Turns the outcome of a save into text, so a table of cases can compare it with one EXPECT_EQ.
// Only IoError is caught; an exception of an unrelated type leaves the function and fails the test
// that called it. A null `calls` selects the overload without injected calls.
std::string saveError(const TModel& model, const std::string& path, const SaveCalls* calls = nullptr) {
    try {
        if (calls) {
            WriteOglFile(model, path, *calls);
        } else {
            WriteOglFile(model, path);
        }
    } catch (const IoError& e) {
        return e.what();
    }
    return "(saved)";
}

// Returns a separate set by value, so a test can replace one call in it and leave the rest real.
SaveCalls systemCalls() { return SystemSaveCalls(); }

}  // namespace

// The byte 01 and a four-byte part count are written even without parts; the other sections then
// take no room.
TEST(OglBytes, EmptyModelIsFiveBytes) {
    EXPECT_EQ(hex(OglBytes(TModel{})), "01 00 00 00 00");
    EXPECT_EQ(OglSize(TModel{}), 5u);
}

// Two parts with the default names and 1 and 2 triangles: every section at
// its offset, every value in its slot.
TEST(OglBytes, TwoPartsStandAtTheirOffsets) {
    const std::string bytes = OglBytes(twoParts());
    // 5 head + 2·2 name lengths + 10 name bytes + 2·140 materials + 2·4 triangle counts + 3·120
    // triangles = 667. ASSERT stops here on a wrong size, as the reads below index without a
    // check.
    ASSERT_EQ(bytes.size(), 667u);
    EXPECT_EQ(OglSize(twoParts()), 667u);
    EXPECT_EQ(hex(bytes.substr(0, 5)), "01 02 00 00 00");
    EXPECT_EQ(hex(bytes.substr(5, 4)), "05 00 05 00");
    EXPECT_EQ(bytes.substr(9, 10), "Name0Name1");
    for (int k = 0; k < 2; ++k) {
        // The first material record follows the head, the lengths and the names: 5 + 4 + 10 = 19.
        // A record has fourteen slots of ten bytes, twelve for colours and two for single values.
        const std::size_t record = 19 + 140 * static_cast<std::size_t>(k);
        const double m = k;
        // Four colours of three values each. The fourth component that rgba() sets to 1.0 has no
        // slot in the record.
        const double expected[12] = {m + 0.1, m + 0.2, m + 0.3, m + 0.4,  m + 0.5,  m + 0.6,
                                     m + 0.7, m + 0.8, m + 0.9, m + 0.25, m + 0.25, m + 0.25};
        for (std::size_t slot = 0; slot < 12; ++slot) {
            EXPECT_EQ(doubleAt(bytes, record + 10 * slot), expected[slot]) << "part " << k << " slot " << slot;
            EXPECT_EQ(hex(bytes.substr(record + 10 * slot + 8, 2)), "00 00");
        }
        // A single takes the first four bytes of its ten-byte slot and zeros fill the other six,
        // so the second one starts at 130 and not at 124.
        EXPECT_EQ(singleAt(bytes, record + 120), static_cast<float>(m) + 0.2f);
        EXPECT_EQ(hex(bytes.substr(record + 124, 6)), "00 00 00 00 00 00");
        EXPECT_EQ(singleAt(bytes, record + 130), static_cast<float>(m) + 0.8f);
        EXPECT_EQ(hex(bytes.substr(record + 134, 6)), "00 00 00 00 00 00");
    }
    // The counts of both parts stand together after the materials: 19 + 2·140 = 299.
    EXPECT_EQ(hex(bytes.substr(299, 8)), "01 00 00 00 02 00 00 00");
    // Triangles start right after the counts at 299 + 8 = 307 and follow each other in part order,
    // 120 bytes apart. The bases are 0 for part 0, then 100 and 110 for the two triangles of part
    // 1.
    const struct {
        std::size_t offset;
        double base;
    } triangles[] = {{307, 0}, {427, 100}, {547, 110}};
    for (const auto& t : triangles) {
        const double expected[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0.5, 0.25};
        for (std::size_t slot = 0; slot < 12; ++slot) {
            EXPECT_EQ(doubleAt(bytes, t.offset + 10 * slot), t.base + expected[slot])
                << "record at " << t.offset << " slot " << slot;
            EXPECT_EQ(hex(bytes.substr(t.offset + 10 * slot + 8, 2)), "00 00");
        }
    }
}

// The part has no name, so its material starts at 5 + 2 = 7. The literal bytes check the encoding
// without help from doubleAt and singleAt: 0.8 is 3FE999999999999A and 0.2f is 3E4CCCCD, both
// stored lowest byte first.
TEST(OglBytes, SlotBytesOfADoubleAndASingle) {
    TDetail part;
    part.Diffuse = {rgba(0.8, 0, 0)};
    part.Shininess = {0.2f};
    const std::string bytes = OglBytes(modelOf({part}));
    EXPECT_EQ(hex(bytes.substr(7, 10)), "9A 99 99 99 99 99 E9 3F 00 00");
    EXPECT_EQ(hex(bytes.substr(7 + 120, 10)), "CD CC 4C 3E 00 00 00 00 00 00");
}

TEST(OglBytes, EmptyNameAndPartWithoutTriangles) {
    const std::string bytes = OglBytes(modelOf({numberedPart(0, 0, ""), numberedPart(1, 1, "B")}));
    // 146 is what a part costs before its name and triangles: 2 for the name length, 140 for the
    // material, 4 for the triangle count. The 1 is the name "B" and the 120 its one triangle.
    ASSERT_EQ(bytes.size(), 5u + 2 * 146 + 1 + 120);
    EXPECT_EQ(hex(bytes.substr(5, 4)), "00 00 01 00");
    EXPECT_EQ(bytes.substr(9, 1), "B");
    EXPECT_EQ(doubleAt(bytes, 10), 0.1) << "first material record right after the one name byte";
    EXPECT_EQ(doubleAt(bytes, 150), 1.1);
    // 10 + 2·140 = 290. A part without triangles still has its count of zero here, and the first
    // triangle record at 298 belongs to part 1.
    EXPECT_EQ(hex(bytes.substr(290, 8)), "00 00 00 00 01 00 00 00");
    EXPECT_EQ(doubleAt(bytes, 298), 100.0);
}

// Parts without a material block, and parts left with shorter lists than
// their count by an import that stopped early.
TEST(OglBytes, MissingValuesAreZerosAndIncompleteTrianglesAreLeftOut) {
    TDetail bare;
    bare.Name = "x";
    TDetail cut = numberedPart(1, 3, "y");
    // The count claims seven triangles while three lists hold three and VertexB two. The shortest
    // list decides, so two records are written and the stored count is 2 as well.
    cut.TriangleCount = 7;
    cut.VertexB.resize(2);
    const std::string bytes = OglBytes(modelOf({bare, cut}));
    ASSERT_EQ(bytes.size(), 5u + 2 * 146 + 2 + 2 * 120);
    // The first record starts at 5 + 4 + 2 = 11, after two lengths and two one-byte names. A part
    // without material values still fills its 140 bytes, or the records behind it would shift.
    EXPECT_EQ(bytes.substr(11, 140), std::string(140, '\0'));
    EXPECT_EQ(intAt(bytes, 5 + 4 + 2 + 280, 4), 0);
    EXPECT_EQ(intAt(bytes, 5 + 4 + 2 + 284, 4), 2) << "only the triangles all four lists hold";
    TDetail negative = numberedPart(2, 1, "z");
    // A negative count is treated as zero even though the lists hold a triangle: the size has no
    // 120 in it.
    negative.TriangleCount = -3;
    EXPECT_EQ(OglBytes(modelOf({negative})).size(), 5u + 146 + 1);
}

TEST(OglBytes, RenamingChangesOnlyTheNameSections) {
    TModel model = twoParts();
    const std::string before = OglBytes(model);
    model.Details[0].Name = "Longer name";
    model.Details[1].Name = "";
    const std::string after = OglBytes(model);
    // The first name grows from 5 to 11 bytes and the second shrinks from 5 to 0. That moves the
    // materials from offset 19 to 20, which is why the tails are compared from different
    // positions.
    ASSERT_EQ(after.size(), before.size() + 6 - 5);
    EXPECT_EQ(after.substr(0, 5), before.substr(0, 5));
    EXPECT_EQ(hex(after.substr(5, 4)), "0B 00 00 00");
    EXPECT_EQ(after.substr(9, 11), "Longer name");
    EXPECT_EQ(after.substr(20), before.substr(19)) << "materials, counts and triangles unchanged";
}

// The six letters take twelve bytes in UTF-8. The length field must count the converted bytes, 06,
// or a reader would run on into the next section.
TEST(OglBytes, CyrillicNameIsOneBytePerLetter) {
    const std::string bytes = OglBytes(modelOf({numberedPart(0, 0, "Деталь")}));
    EXPECT_EQ(hex(bytes.substr(5, 8)), "06 00 C4 E5 F2 E0 EB FC");
}

// Names are UTF-8 and the file stores them in Windows-1251: a name with a
// character that code page lacks is refused before anything is written.
TEST(OglBytes, ANameWithACharacterWindows1251LacksIsRefusedNamingIt) {
    struct Case {
        const char* name;
        const char* message;  // empty: written
    };
    // The message names the part by its index from zero and quotes only the first character that
    // cannot be stored. The Greek capital in the last case looks like a Latin E but is a different
    // character, so it is refused too.
    const Case cases[] = {
        {"Корпус € №", ""},
        {"日本", "Part 1 is named \"日本\": the OGL file stores names in Windows-1251, which has no \"日\" (U+65E5)"},
        {"Box 😀", "Part 1 is named \"Box 😀\": the OGL file stores names in Windows-1251, which has no \"😀\" (U+1F600)"},
        {"Ελλάδα",
         "Part 1 is named \"Ελλάδα\": the OGL file stores names in Windows-1251, which has no \"Ε\" (U+0395)"},
    };
    const mesharo::test::ScratchFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TModel model = modelOf({numberedPart(0, 0, "Name0"), numberedPart(1, 1, c.name)});
        const fs::path target = dir / "named.ogl";
        // The cases share one target, so a file written by an earlier case must be gone before
        // fs::exists can say anything about this one.
        fs::remove(target);
        std::string message;
        try {
            WriteOglFile(model, target.string());
        } catch (const CodePageError& error) {
            message = error.what();
        }
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(fs::exists(target), message.empty());
        if (message.empty()) continue;
        EXPECT_THROW(OglBytes(model), CodePageError);
        EXPECT_THROW(OglSize(model), CodePageError);
        // Part 0 has a valid name, so an exporter that checked names while writing would already
        // have handed bytes to the sink. The flag shows that the check comes before the first
        // output.
        bool sunk = false;
        EXPECT_THROW(WriteOgl(model, [&sunk](const char*, std::size_t) { sunk = true; }), CodePageError);
        EXPECT_FALSE(sunk);
    }
}

TEST(OglBytes, NameOfMoreThan65535BytesIsRefused) {
    // 65535 is the largest value of the two-byte length field, FF FF. One byte more would wrap to
    // 0 and shift what follows, so it has to be an error.
    const std::string longest(65535, 'a');
    const std::string bytes = OglBytes(modelOf({numberedPart(0, 0, longest)}));
    EXPECT_EQ(hex(bytes.substr(5, 2)), "FF FF");
    EXPECT_EQ(bytes.size(), 5u + 146 + 65535);

    const TModel too_long = modelOf({numberedPart(0, 1, "ok"), numberedPart(1, 0, std::string(65536, 'a'))});
    try {
        OglBytes(too_long);
        FAIL() << "a name the length field cannot hold was written";
    } catch (const OglNameError& e) {
        EXPECT_STREQ(e.what(),
                     "The name of part 1 is 65536 bytes long; an OGL file holds at most 65535 bytes per name");
    }

    // The refusal is checked both for a new path and over an existing file. The final listing
    // shows that neither new.ogl nor a temporary file was created.
    const test::ScratchFolder dir;
    EXPECT_THROW(WriteOglFile(too_long, (dir / "new.ogl").string()), OglNameError);
    test::WriteFile(dir / "old.ogl", "old content");
    EXPECT_THROW(WriteOglFile(too_long, (dir / "old.ogl").string()), OglNameError);
    EXPECT_EQ(test::ReadFile(dir / "old.ogl"), "old content");
    EXPECT_EQ(test::FileNames(dir), std::set<std::string>{"old.ogl"});
}

TEST(OglBytes, StreamedInBlocksGivesTheSameBytes) {
    std::vector<TDetail> parts;
    // Part k gets 50·k triangles and a name of 37·k bytes, from nothing at all up to 300 triangles
    // and 222 bytes, so block borders fall inside different sections.
    for (int k = 0; k < 7; ++k)
        parts.push_back(numberedPart(k, 50 * k, std::string(static_cast<std::size_t>(k) * 37, 'n')));
    const TModel model = modelOf(parts);
    const std::string whole = OglBytes(model);
    for (std::size_t block : {1u, 7u, 140u, 1000u, 4096u}) {
        std::string streamed;
        std::size_t largest = 0;
        WriteOgl(
            model,
            [&](const char* data, std::size_t size) {
                streamed.append(data, size);
                largest = std::max(largest, size);
            },
            block);
        EXPECT_EQ(streamed, whole) << "blocks of " << block;
        // A block size below 140 is no hard limit: a chunk may still be as long as a whole
        // material record. Names of 148, 185 and 222 bytes lie above that bound, so with small
        // blocks they have to arrive in pieces.
        EXPECT_LE(largest, std::max<std::size_t>(block, 140));
    }
}

TEST(WriteOglFile, WritesTheBytesAndReplacesALongerFile) {
    const test::ScratchFolder dir;
    const fs::path target = dir / "model.ogl";
    WriteOglFile(TModel{}, target.string());
    EXPECT_EQ(hex(test::ReadFile(target)), "01 00 00 00 00");

    test::WriteFile(target, std::string(5000, 'x'));
    WriteOglFile(twoParts(), target.string());
    EXPECT_EQ(test::ReadFile(target), OglBytes(twoParts())) << "no trace of the old tail";
    EXPECT_EQ(test::FileNames(dir), std::set<std::string>{"model.ogl"});

    // The temporary file's name must fit beside a name of the longest length.
    const std::string longest = std::string(251, 'n') + ".ogl";
    // 251 + 4 = 255 bytes is the usual limit for a file name on Linux, so a temporary name made by
    // adding to the target's name would be too long.
    WriteOglFile(TModel{}, (dir / longest).string());
    EXPECT_EQ(test::ReadFile(dir / longest).size(), 5u);
    EXPECT_EQ(test::FileNames(dir), (std::set<std::string>{"model.ogl", longest}));

    // A plain file name is saved in the current folder.
    const fs::path previous = fs::current_path();
    // The current folder belongs to the whole process, so it is put back before later tests run.
    fs::current_path(dir);
    WriteOglFile(TModel{}, "here.ogl");
    fs::current_path(previous);
    EXPECT_EQ(test::ReadFile(dir / "here.ogl").size(), 5u);
}

TEST(WriteOglFile, KeepsThePermissionBitsOfTheFileItReplaces) {
    const test::ScratchFolder dir;
    const fs::path target = dir / "shared.ogl";
    test::WriteFile(target, "old");
    // 0640 differs from the 0644 a new file gets under the common umask of 022, so a replacement
    // that lost the old bits would be noticed.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    WriteOglFile(twoParts(), target.string());
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A fixed umask makes the result independent of the user's settings: 0666 without 022 is 0644.
    // The old mask is restored right after the save because it applies to the whole process.
    const mode_t mask = ::umask(022);
    WriteOglFile(twoParts(), (dir / "new.ogl").string());
    ::umask(mask);
    ASSERT_EQ(::stat((dir / "new.ogl").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "a new file gets the usual permissions";
}

// Saving through a symbolic link updates the file it points to; the link stays.
TEST(WriteOglFile, WritesThroughSymbolicLinks) {
    const test::ScratchFolder dir;
    fs::create_directories(dir / "real");
    test::WriteFile(dir / "real" / "model.ogl", "old");
    // The link text is relative, so it must be resolved from the link's folder, not from the
    // current one.
    fs::create_symlink("real/model.ogl", dir / "link.ogl");
    WriteOglFile(twoParts(), (dir / "link.ogl").string());
    EXPECT_TRUE(fs::is_symlink(dir / "link.ogl"));
    EXPECT_EQ(test::ReadFile(dir / "real" / "model.ogl"), OglBytes(twoParts()));

    // The link points to a file that does not exist yet. Saving has to create that file and not
    // put a regular file in the link's place.
    fs::create_symlink(dir / "real" / "new.ogl", dir / "dangling.ogl");
    WriteOglFile(TModel{}, (dir / "dangling.ogl").string());
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.ogl"));
    EXPECT_EQ(test::ReadFile(dir / "real" / "new.ogl").size(), 5u);
    EXPECT_EQ(test::FileNames(dir / "real"), (std::set<std::string>{"model.ogl", "new.ogl"}));

    // Two links that point at each other lead to no file, so following them has to end in an error
    // instead of going on forever.
    fs::create_symlink("loop-b", dir / "loop-a");
    fs::create_symlink("loop-a", dir / "loop-b");
    EXPECT_EQ(saveError(TModel{}, (dir / "loop-a").string()), "Invalid filename");
}

// A pipe cannot be replaced by renaming: it gets the bytes in place.
TEST(WriteOglFile, WritesIntoAPipe) {
    const test::ScratchFolder dir;
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a pipe for writing waits until someone opens it for reading, so the reader needs its
    // own thread; without it the save would hang. The join comes before `received` is looked at,
    // because the thread writes to it.
    std::thread reader([&] { received = test::ReadFile(fifo); });
    WriteOglFile(twoParts(), fifo.string());
    reader.join();
    EXPECT_EQ(received, OglBytes(twoParts()));
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
}

TEST(WriteOglFile, RefusesWhatMayNotBeReplaced) {
    const test::ScratchFolder dir;
    const fs::path read_only = dir / "read-only.ogl";
    test::WriteFile(read_only, "keep me");
    // Renaming over a file needs write permission on the folder only, so the system would let a
    // read-only file be replaced. The refusal has to come from a check of the file's own mode.
    ASSERT_EQ(::chmod(read_only.c_str(), 0444), 0);
    fs::create_directories(dir / "folder.ogl");

    struct Case {
        fs::path path;
        const char* message;
    };
    // The first two paths name things that exist and must stay; the others cannot name a file to
    // write: a missing folder, a file used as a folder, a trailing slash, an empty path. The
    // listing at the end shows that missing folders are not created either.
    const Case cases[] = {
        {read_only, "File access denied"},  // also when root runs the program
        {dir / "folder.ogl", "File access denied"},
        {dir / "missing" / "model.ogl", "Invalid filename"},
        {dir / "read-only.ogl" / "model.ogl", "Invalid filename"},
        {fs::path(dir.string() + "/nothing/"), "Invalid filename"},
        {"", "Invalid filename"},
    };
    for (const Case& c : cases) EXPECT_EQ(saveError(twoParts(), c.path.string()), c.message) << c.path;
    EXPECT_EQ(test::ReadFile(read_only), "keep me");
    EXPECT_TRUE(fs::is_directory(dir / "folder.ogl"));
    EXPECT_TRUE(fs::is_empty(dir / "folder.ogl"));
    EXPECT_EQ(test::FileNames(dir), (std::set<std::string>{"read-only.ogl", "folder.ogl"}));
}

TEST(WriteOglFile, RefusesAFolderItMayNotWrite) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write into any folder";
    const test::ScratchFolder dir;
    fs::create_directories(dir / "locked");
    test::WriteFile(dir / "locked" / "model.ogl", "keep me");
    // The file inside stays writable, but without write permission on the folder no temporary file
    // can be created beside it. The mode is set back after the saves, as the entries could not be
    // deleted otherwise.
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0555), 0);
    EXPECT_EQ(saveError(twoParts(), (dir / "locked" / "model.ogl").string()), "File access denied");
    EXPECT_EQ(saveError(twoParts(), (dir / "locked" / "new.ogl").string()), "File access denied");
    ::chmod((dir / "locked").c_str(), 0755);
    EXPECT_EQ(test::ReadFile(dir / "locked" / "model.ogl"), "keep me");
    EXPECT_EQ(test::FileNames(dir / "locked"), std::set<std::string>{"model.ogl"});
}

// Failures in the middle of a save, injected at the system calls: the old
// file survives whole and no temporary file is left behind.
TEST(WriteOglFile, FailedWritesLeaveTheTargetAsItWas) {
    const test::ScratchFolder dir;
    const fs::path target = dir / "model.ogl";
    test::WriteFile(target, "the previous save");

    // Makes a write call that really stores `room` bytes and then fails with `err`, or returns 0
    // when `err` is 0. The remaining room sits behind a shared_ptr, so copies of the call use up
    // the same budget.
    const auto writeThenFail = [](std::size_t room, int err) {
        SaveCalls calls = systemCalls();
        auto left = std::make_shared<std::size_t>(room);
        calls.write = [left, err](int fd, const void* data, std::size_t size) -> long {
            if (*left == 0) {
                if (err == 0) return 0;
                errno = err;
                return -1;
            }
            // Writes only what still fits and reports the shorter length, as a nearly full disk
            // does. The writer has to go on with the rest and meets the error at the next call.
            const std::size_t now = std::min(size, *left);
            *left -= now;
            return static_cast<long>(::write(fd, data, now));
        };
        return calls;
    };
    // Here the bytes are accepted and only the flush reports the lack of space, so a save that
    // ignored its result would replace the old file.
    SaveCalls sync_fails = systemCalls();
    sync_fails.sync = [](int) {
        errno = ENOSPC;
        return -1;
    };

    struct Case {
        const char* what;
        SaveCalls calls;
        const char* message;
    };
    // ENOSPC, EDQUOT and a write of zero bytes are reported as a full disk; another errno appears
    // by number, EFBIG being 27 on Linux.
    const Case cases[] = {
        {"disk full after a short write", writeThenFail(300, ENOSPC), "Disk full"},
        {"quota exceeded", writeThenFail(0, EDQUOT), "Disk full"},
        {"a write that stores nothing", writeThenFail(10, 0), "Disk full"},
        {"file too large", writeThenFail(50, EFBIG), "I/O error 27"},
        {"flush finds no room", sync_fails, "Disk full"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(saveError(twoParts(), target.string(), &c.calls), c.message) << c.what;
        EXPECT_EQ(test::ReadFile(target), "the previous save") << c.what;
        EXPECT_EQ(test::FileNames(dir), std::set<std::string>{"model.ogl"}) << c.what;
        // The same calls serve a second save, to a path without an old file. The room was used up
        // by the first one, so this save fails at its first write and must not leave a partial
        // new.ogl.
        EXPECT_EQ(saveError(twoParts(), (dir / "new.ogl").string(), &c.calls), c.message) << c.what;
        EXPECT_FALSE(fs::exists(dir / "new.ogl")) << c.what;
    }
    // An interrupted write is no failure: it goes on where it stopped.
    SaveCalls once_interrupted = systemCalls();
    // The first three writes fail with EINTR; later ones store at most seven bytes each, so the
    // 667 bytes take at least 96 successful calls. Repeating or skipping a piece would show in the
    // comparison.
    auto interruptions = std::make_shared<int>(3);
    once_interrupted.write = [interruptions](int fd, const void* data, std::size_t size) -> long {
        if ((*interruptions)-- > 0) {
            errno = EINTR;
            return -1;
        }
        return static_cast<long>(::write(fd, data, std::min<std::size_t>(size, 7)));
    };
    EXPECT_EQ(saveError(twoParts(), target.string(), &once_interrupted), "(saved)");
    EXPECT_EQ(test::ReadFile(target), OglBytes(twoParts()));
}

// A save in two steps: the target changes only when it finishes; one dropped
// or moved away unfinished leaves nothing behind, and a flush that fails
// at the finish leaves the target as it was.
TEST(StartSave, TheTargetChangesOnlyWhenTheSaveFinishes) {
    const test::ScratchFolder dir;
    const fs::path target = dir / "model.ogl";
    test::WriteFile(target, "the previous save");
    // Wraps a text as a producer that hands its bytes to a sink. The text is captured by value,
    // because the returned function outlives the argument.
    const auto bytesOf = [](const std::string& text) {
        return [text](const ByteSink& sink) { sink(text.data(), text.size()); };
    };

    PendingSave pending = StartOglFile(twoParts(), target.string());
    EXPECT_EQ(test::ReadFile(target), "the previous save");
    EXPECT_EQ(test::FileNames(dir).size(), 2u) << "the new file waits beside the target";
    pending.finish();
    EXPECT_EQ(test::ReadFile(target), OglBytes(twoParts()));
    EXPECT_EQ(test::FileNames(dir), std::set<std::string>{"model.ogl"});
    pending.finish();  // nothing left to do
    EXPECT_EQ(test::ReadFile(target), OglBytes(twoParts()));

    { const PendingSave dropped = StartSave(target.string(), bytesOf("dropped")); }
    PendingSave first = StartSave(target.string(), bytesOf("first"));
    PendingSave second = std::move(first);
    first.finish();
    EXPECT_EQ(test::ReadFile(target), OglBytes(twoParts())) << "a moved-from save finishes nothing";
    second = StartSave(target.string(), bytesOf("third"));  // the save it held is dropped
    // Besides the target only the file for "third" is left: the save dropped at the end of its
    // block and the one overwritten by the assignment have removed theirs.
    EXPECT_EQ(test::FileNames(dir).size(), 2u);
    second.finish();
    EXPECT_EQ(test::ReadFile(target), "third");
    EXPECT_EQ(test::FileNames(dir), std::set<std::string>{"model.ogl"});

    SaveCalls sync_fails = systemCalls();
    sync_fails.sync = [](int) {
        errno = ENOSPC;
        return -1;
    };
    // Starting must succeed even with a failing flush, because the flush belongs to finish(); an
    // exception here would be outside the try block and end the test.
    PendingSave failing = StartSave(target.string(), bytesOf("never"), sync_fails);
    try {
        failing.finish();
        ADD_FAILURE() << "the flush failed and the save finished";
    } catch (const IoError& e) {
        EXPECT_STREQ(e.what(), "Disk full");
    }
    EXPECT_EQ(test::ReadFile(target), "third");
    // `failing` is still alive at this point, so it is finish() that removed the temporary file,
    // not the destructor.
    EXPECT_EQ(test::FileNames(dir), std::set<std::string>{"model.ogl"});
}

// A real full disk: a small tmpfs, where the machine lets the test mount one.
TEST(WriteOglFile, RealFullDiskLeavesTheTargetAsItWas) {
    const test::ScratchFolder dir;
    const fs::path mount_point = dir / "small";
    fs::create_directories(mount_point);
    // Mounting needs privileges that an ordinary user lacks, so a refusal skips the test instead
    // of failing it.
    if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    const fs::path target = mount_point / "model.ogl";
    test::WriteFile(target, "the previous save");
    std::vector<TDetail> parts;
    parts.push_back(numberedPart(0, 2000, "big"));  // 240 KB of triangles
    const std::string message = saveError(modelOf(parts), target.string());
    // Results are collected into variables and checked only after the unmount, since the files
    // cannot be reached once the file system is gone.
    const std::string kept = test::ReadFile(target);
    const std::set<std::string> names = test::FileNames(mount_point);
    // This save succeeds only if the failed one gave its space back; a leftover temporary file
    // would still fill the 64 KB.
    WriteOglFile(twoParts(), target.string());  // still room for a small one
    const std::string small = test::ReadFile(target);
    ::umount(mount_point.c_str());
    EXPECT_EQ(message, "Disk full");
    EXPECT_EQ(kept, "the previous save");
    EXPECT_EQ(names, std::set<std::string>{"model.ogl"});
    EXPECT_EQ(small, OglBytes(twoParts()));
}
