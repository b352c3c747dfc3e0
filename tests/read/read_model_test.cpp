// The one rule for every file: a file in the exporter layout keeps exactly
// what the importer makes of it, and any other goes through the normaliser.

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../hostile/hostile_support.h"
#include "../vrml97/normalize_test_support.h"
#include "bench/model_generator.h"
#include "export/gl_listing.h"
#include "export/ogl_writer.h"
#include "io/file_io.h"
#include "model/errors.h"
#include "read/file_kind.h"
#include "read/read_model.h"
#include "vrml97/vrml_lexer.h"

namespace mesharo {
namespace {

namespace fs = std::filesystem;

// The files of `folder` (not below it), sorted so failures read the same each run.
std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() != ".md") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The fixtures of the importer that are not the importer's by the rule: those
// the importer refuses before any part with "the file is not in the exporter
// layout", a VRML97 file with nothing in it for the importer, and the
// window's general VRML97 fixtures go to the VRML97 reader; an empty file,
// bytes no text holds, and text with neither a header nor a part are refused.
struct SideOfFile {
    const char* file;
    FileKind kind;
};
const SideOfFile kNotTheImportersSide[] = {
    {"import/material-before-first-part.wrl", FileKind::Vrml97},
    {"corpus/coordindex-list-before-first-part.wrl", FileKind::Vrml97},
    {"corpus/material-before-first-part.wrl", FileKind::Vrml97},
    {"corpus/only-carriage-returns.wrl", FileKind::NoVrmlText},
    {"corpus/point-list-before-first-part.wrl", FileKind::Vrml97},
    {"corpus/vector-list-before-first-part.wrl", FileKind::Vrml97},
    {"ui/no-parts.wrl", FileKind::Vrml97},
    {"ui/general-refused-inline.wrl", FileKind::Vrml97},
    {"ui/general-syntax-error.wrl", FileKind::Vrml97},
    {"ui/three-boxes.wrl", FileKind::Vrml97},
    {"cli/no-parts.wrl", FileKind::Vrml97},
    {"corpus/empty.wrl", FileKind::Empty},
    {"corpus/binary-junk.wrl", FileKind::Binary},
    {"corpus/nul-bytes.wrl", FileKind::Binary},
    {"corpus/nul-bytes-in-name.wrl", FileKind::Binary},
};

// What the rule makes of a file of the importer's fixtures.
FileKind KindOfFixture(const fs::path& file) {
    const std::string name = file.parent_path().filename().string() + "/" + file.filename().string();
    for (const SideOfFile& side : kNotTheImportersSide)
        if (name == side.file) return side.kind;
    return FileKind::ExporterLayout;
}

// Every file of the importer's own fixtures, the fuzzer's corpus and models
// the benchmark generator writes into `generated`.
std::vector<fs::path> LayoutSideFiles(const fs::path& generated) {
    std::vector<fs::path> files;
    for (const char* folder : {"import", "export", "ui"})
        for (const fs::path& file : FilesIn(fs::path(MESHARO_TEST_DATA) / folder))
            if (file.extension() == ".wrl") files.push_back(file);
    for (const fs::path& file : FilesIn(MESHARO_FUZZ_CORPUS)) files.push_back(file);
    int k = 0;
    for (const bench::GeneratorOptions& options :
         {bench::GeneratorOptions{1, 1, 200, 0}, bench::GeneratorOptions{7, 5, 40, 2},
          bench::GeneratorOptions{3, 12, 8, 3}}) {
        const fs::path file = generated / ("generated-" + std::to_string(k++) + ".wrl");
        const std::string text = bench::GenerateModel(options);
        test::WriteFile(file, text);
        files.push_back(file);
    }
    return files;
}

// The rule on bytes and on a file agree.
void ExpectKind(const std::string& bytes, FileKind kind) {
    EXPECT_EQ(WhatBytesAre(bytes), kind);
    const test::ScratchFolder dir;
    const fs::path file = dir / "layout-rule.wrl";
    test::WriteFile(file, bytes);
    EXPECT_EQ(WhatFileIs(file.string()), kind);
}

TEST(LayoutRule, DecidedByTheFirstLineThatNeedsAPart) {
    struct Case {
        const char* what;
        std::string text;
        FileKind kind;
    };
    const std::string header = "\tappearance DEF Red Appearance {";
    const std::string material = "\t\t\tdiffuseColor 0.8 0.4 0";
    const std::string bom = "\xEF\xBB\xBF";
    const FileKind layout = FileKind::ExporterLayout, general = FileKind::Vrml97, none = FileKind::NoVrmlText;
    const Case cases[] = {
        {"a shape header before the material", test::Lines({"#VRML V2.0 utf8", "Shape {", header, material}), layout},
        {"a shape header, no #VRML header", test::Lines({"Shape {", header, material}), layout},
        {"the material first", test::Lines({"#VRML V2.0 utf8", material, header}), general},
        {"a point list with rows first", test::Lines({"#VRML V2.0 utf8", "\t\t\tpoint [", "\t\t\t\t0 0 0", header}),
         general},
        {"a vector list with rows first", test::Lines({"#VRML V2.0 utf8", "\t\t\tvector [", header}), general},
        {"a coordIndex list with rows first", test::Lines({"#VRML V2.0 utf8", "\t\tcoordIndex [", header}), general},
        {"a list row ending in a comma", test::Lines({"#VRML V2.0 utf8", "point 0 0 0,", header}), general},
        {"a list first and no #VRML header", test::Lines({"\t\t\tpoint [", "\t\t\t\t0 0 0", header}), none},
        {"a Viewpoint holds \"point\" but starts no rows", test::Lines({"Viewpoint {", header, material}), layout},
        {"\"point\" without its bracket starts no rows", test::Lines({"\t\t\tpoint", "\t\t\t[", header}), layout},
        {"a header indented by two characters is no header", test::Lines({"#VRML V2.0 utf8", "\t" + header, material}),
         general},
        {"a header whose name holds diffuse is a header first", test::Lines({"\tappearance DEF diffuse1 Appearance {"}),
         layout},
        {"a header of just the keyword", test::Lines({"\tappearance DEF"}), layout},
        {"a reuse line is no header", test::Lines({"#VRML V2.0 utf8", "\tappearance USE Red", material}), general},
        {"\"Diffuse\" in capitals needs nothing", test::Lines({"#VRML V2.0 utf8", "DiffuseColor 1 1 1"}), general},
        {"carriage returns are dropped, not line ends",
         "#VRML V2.0 utf8\n\tShape {\r" + material + "\r" + header + "\r", general},
        {"a Ctrl-Z at the start of a line ends the file", test::Lines({"#VRML V2.0 utf8", "\x1A", material}), general},
        {"a Ctrl-Z ends a file of no header before its material", test::Lines({"x", "\x1A", material}), none},
        {"empty", "", FileKind::Empty},
        {"text with nothing for the importer and no header", test::Lines({"# a comment", "Group { }"}), none},
        {"a VRML97 file with nothing for the importer", test::Lines({"#VRML V2.0 utf8", "Shape { geometry Box { } }"}),
         general},
        {"the exporter's header and no part", test::Lines({"#VRML V2.0 utf8"}), general},
        {"a VRML 1.0 file", test::Lines({"#VRML V1.0 ascii", "Cube { }"}), general},
        {"a classic X3D file", test::Lines({"#X3D V3.0 utf8", "Shape { geometry Box { } }"}), general},
        {"a byte-order mark before #VRML", bom + test::Lines({"#VRML V2.0 utf8", "Shape { geometry Box { } }"}),
         general},
        {"a byte-order mark before #X3D", bom + test::Lines({"#X3D V3.0 utf8", "Shape { geometry Box { } }"}), general},
        {"a byte-order mark before the exporter's layout",
         bom + test::Lines({"#VRML V2.0 utf8", "Shape {", header, material}), general},
        {"a byte-order mark before text of no model", bom + test::Lines({"Group { }"}), none},
        {"gzip-compressed", std::string("\x1f\x8b\x08\x00", 4) + header, FileKind::Gzip},
        {"an OBJ text", test::Lines({"# Blender OBJ", "v 0 0 0", "v 1 0 0", "v 0 1 0", "f 1 2 3"}), none},
        {"a text STL", test::Lines({"solid cube", "facet normal 0 0 1", "endfacet", "endsolid cube"}), none},
        {"a PROTO with no header", test::Lines({"PROTO Part [ ] { Group { } }", "Part { }"}), none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectKind(c.text, c.kind);
    }
}

// The first material block after the first shape header is the exporter's
// or the file is another program's: its first line is diffuseColor at column
// 4, and the fields of the six lines the importer reads stand at column 4 in
// the exporter's order (lines may be missing), with no comment.
TEST(LayoutRule, TheFirstMaterialBlockIsTheExportersOrTheFileIsAnotherProgramsFile) {
    struct Case {
        const char* what;
        std::vector<std::string_view> block;  // the lines after the shape header
        FileKind kind;
    };
    const FileKind layout = FileKind::ExporterLayout, general = FileKind::Vrml97;
    const std::string_view material = "\t\tmaterial Material {", diffuse = "\t\t\tdiffuseColor 0.8 0.4 0",
                           specular = "\t\t\tspecularColor 0.5 0.5 0.5", emissive = "\t\t\temissiveColor 0 0 0",
                           ambient = "\t\t\tambientIntensity 0.2", shininess = "\t\t\tshininess 0.1",
                           transparency = "\t\t\ttransparency 0", close = "\t\t}";
    const Case cases[] = {
        {"the exporter's block",
         {material, diffuse, specular, emissive, ambient, shininess, transparency, close},
         layout},
        {"a line missing", {material, diffuse, specular, emissive, shininess, transparency, close}, layout},
        {"all but the diffuse line missing", {material, diffuse, close, "\t}", "}"}, layout},
        {"the file ends after the diffuse line", {material, diffuse}, layout},
        {"a bad number", {material, "\t\t\tdiffuseColor 0.8 x 0", specular, emissive, ambient}, layout},
        {"two blanks before the values", {material, "\t\t\tdiffuseColor  0.8 0.4 0", specular}, layout},
        {"no material at all", {"\tgeometry IndexedFaceSet {", "\t\tcoordIndex [ ]"}, layout},
        {"a later part's name holds diffuse",
         {"\tappearance DEF diffuse2 Appearance {", material, diffuse, specular},
         layout},
        {"a field's name on a later header line", {"\tappearance DEF B Appearance { diffuseColor 1 0 0 }"}, general},
        {"another indentation", {material, "\t\t    diffuseColor 0.8 0.4 0", "\t\t    specularColor 0 0 0"}, general},
        {"the other fields at another indentation", {material, diffuse, "\t\t    specularColor 0 0 0"}, general},
        {"the fields in alphabetical order", {material, ambient, diffuse, shininess, specular}, general},
        {"diffuse first, then another order", {material, diffuse, ambient, specular, emissive}, general},
        {"a tab after the field's name", {material, "\t\t\tdiffuseColor\t0.8 0.4 0", specular}, general},
        {"a comment after a value", {material, diffuse, "\t\t\tspecularColor 0.5 0.5 0.5 # shiny", emissive}, general},
        {"a comment line in the block", {material, diffuse, "\t\t\t# shiny", specular}, general},
        {"a comment line before the block", {material, "\t\t\t# orange", diffuse, specular}, layout},
        {"the material on one line", {"\t\tmaterial Material { diffuseColor 0.8 0.4 0 shininess 0.1 }"}, general},
        {"\"diffuse\" in a texture's name first",
         {"\t\ttexture DEF diffuse-map ImageTexture { }", material, diffuse},
         general},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = test::Lines({"#VRML V2.0 utf8", "Shape {", "\tappearance DEF Red Appearance {"});
        for (const std::string_view line : c.block) text += std::string(line) + "\n";
        ExpectKind(text, c.kind);
        // Without a #VRML header, another program's file is no model.
        ExpectKind(text.substr(text.find('\n') + 1), c.kind == layout ? layout : FileKind::NoVrmlText);
    }
    ExpectKind(test::Lines(
                   {"#VRML V2.0 utf8", "\tappearance DEF Red Appearance { material Material { diffuseColor 1 0 0 } }"}),
               general);
}

TEST(LayoutRule, EveryLayoutFixtureAndGeneratedModelIsInTheLayout) {
    const test::ScratchFolder generated;
    for (const fs::path& file : LayoutSideFiles(generated)) {
        SCOPED_TRACE(file.string());
        const FileKind kind = KindOfFixture(file);
        EXPECT_EQ(WhatFileIs(file.string()), kind);
        EXPECT_EQ(WhatBytesAre(ReadWholeFile(file.string())), kind);
    }
}

// What the fuzzer checks on every input, here on every file at hand: a file
// the importer refuses before any part is never in the layout, and any other
// text outside the layout (not compressed) gives the importer no part and no
// fault.
TEST(LayoutRule, AgreesWithTheImporter) {
    const test::ScratchFolder generated;
    std::vector<fs::path> files = LayoutSideFiles(generated);
    for (const char* folder : {MESHARO_REAL_SAMPLES, MESHARO_TEST_DATA "/normalize"})
        for (const fs::path& file : FilesIn(folder)) files.push_back(file);
    int outside = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const std::string bytes = ReadWholeFile(file.string());
        TModel model;
        bool refused = false, failed = false;
        try {
            ImportVrmlText(model, bytes);
        } catch (const NotInLayoutError&) {
            refused = true;
        } catch (const MesharoError&) {
            failed = true;
        }
        const FileKind kind = WhatBytesAre(bytes);
        EXPECT_FALSE(refused && kind == FileKind::ExporterLayout);
        if (kind == FileKind::Vrml97 || kind == FileKind::NoVrmlText) {
            if (refused) continue;
            ++outside;
            EXPECT_FALSE(failed);
            EXPECT_EQ(model.DetailCount, 0);
        }
    }
    EXPECT_GE(outside, 3);  // poser's, the empty VRML97 file, the normaliser's fixtures with primitives only
}

// Every VRML file the tests hold, each on its side: the importer's fixtures
// as the table above says, every other program's file (the normaliser's
// fixtures, the real samples, Inline parts, the other exporters' families)
// with the VRML97 reader. The other formats' fixtures (mesh/, step/,
// not-a-model/) have tests of their own.
TEST(LayoutRule, EveryVrmlFileInTheTestDataIsOnItsSide) {
    const fs::path data = MESHARO_TEST_DATA;
    int seen = 0;
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        if (!entry.is_regular_file()) continue;
        const fs::path& file = entry.path();
        const std::string folder = fs::relative(file, data).begin()->string();
        const std::string name = file.filename().string();
        const bool vrml =
            name.ends_with(".wrl") || name.ends_with(".wrl.gz") || name.ends_with(".wrz") || name.ends_with(".x3dv");
        if (!vrml || folder == "mesh" || folder == "step" || folder == "not-a-model") continue;
        SCOPED_TRACE(file.string());
        ++seen;
        const FileKind kind = WhatFileIs(file.string());
        if (folder == "import" || folder == "export" || folder == "ui" || folder == "cli") {
            EXPECT_EQ(kind, KindOfFixture(file));
        } else if (name == "layout-round-trip.wrl") {
            EXPECT_EQ(kind, FileKind::ExporterLayout);  // what the normaliser writes is the exporter's layout
        } else {
            EXPECT_EQ(kind, name.ends_with(".gz") ? FileKind::Gzip : FileKind::Vrml97);
        }
    }
    EXPECT_GE(seen, 90);
}

TEST(LayoutRule, NoRealSampleIsInTheLayout) {
    const std::vector<fs::path> files = FilesIn(MESHARO_REAL_SAMPLES);
    ASSERT_GE(files.size(), 23u);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(WhatFileIs(file.string()), FileKind::Vrml97);
    }
}

// The listing and the OGL file of a model, named as the window names it.
std::string Outputs(TModel model) {
    NameDetails(model);
    std::string bytes;
    WriteListing(model, bytes);
    WriteOgl(model, [&bytes](const char* data, std::size_t size) { bytes.append(data, size); });
    return bytes;
}

TEST(ReadModel, ALayoutFileKeepsExactlyWhatTheImporterMakesOfIt) {
    const test::ScratchFolder generated;
    for (const fs::path& file : LayoutSideFiles(generated)) {
        if (KindOfFixture(file) != FileKind::ExporterLayout) continue;
        SCOPED_TRACE(file.string());
        TModel exact, one_step;
        const test::Failure expected = test::FailureOfCall([&] { ImportVrml(exact, file.string()); });
        ReadOutcome outcome;
        const test::Failure got = test::FailureOfCall([&] { outcome = ReadModel(one_step, file.string()); });
        EXPECT_EQ(got, expected);
        EXPECT_FALSE(outcome.rewritten);
        EXPECT_TRUE(outcome.warnings.empty());
        const TModel named = expected.kind == "none" ? test::Named(exact) : exact;
        test::ExpectSameModel(one_step, named);
        if (expected.kind == "none") {
            EXPECT_EQ(Outputs(one_step), Outputs(exact));
        }

        TModel from_bytes;
        const test::Failure in_memory = test::FailureOfCall(
            [&] { outcome = ReadModelBytes(from_bytes, ReadWholeFile(file.string()), file.string()); });
        EXPECT_EQ(in_memory, expected);
        test::ExpectSameModel(from_bytes, named);
    }
}

// Files of other programs that the exact importer would read wrongly or
// refuse: the material block indented otherwise (Blender 2.4x), its fields in
// alphabetical order (X3D from a general viewer), on one line, with comments
// after values, and a UTF-8 byte-order mark. Each reads in one step as the
// model its --normalize text gives.
TEST(ReadModel, FilesOfOtherProgramsReadInOneStepAsTheirRewriteGivesThem) {
    const std::vector<fs::path> files = FilesIn(fs::path(MESHARO_TEST_DATA) / "other-exporters");
    ASSERT_GE(files.size(), 6u);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(WhatFileIs(file.string()), FileKind::Vrml97);
        TModel exact;
        EXPECT_NE(test::FailureOfCall([&] { ImportVrml(exact, file.string()); }).kind, "none");
        TModel model;
        const ReadOutcome outcome = ReadModel(model, file.string());
        EXPECT_TRUE(outcome.rewritten);
        EXPECT_GT(test::TriangleTotal(model), 0);
        test::ExpectSameModel(model, test::Named(test::Import(NormalizeVrml(ReadWholeFile(file.string())).text)));
    }
}

TEST(ReadModel, AVrmlFileWithNothingForTheImporterIsTheSameEmptyModelEitherWay) {
    TModel model;
    const ReadOutcome outcome = ReadModel(model, std::string(MESHARO_TEST_DATA) + "/ui/no-parts.wrl");
    EXPECT_TRUE(outcome.rewritten);
    EXPECT_EQ(outcome.shapes, 0u);
    EXPECT_EQ(outcome.warnings,
              (std::vector<ReadWarning>{{"the file gives no triangles: nothing in it is drawn as faces", 0}}));
    EXPECT_EQ(model.DetailCount, 0);
    EXPECT_TRUE(model.Details.empty());
}

TEST(ReadModel, EveryRealSampleIsReadByTheNormaliser) {
    for (const fs::path& file : FilesIn(MESHARO_REAL_SAMPLES)) {
        SCOPED_TRACE(file.string());
        const std::string bytes = ReadWholeFile(file.string());
        TModel model;
        if (file.filename() == "solidworks_vrml1_tssop5.wrl") {
            bool told = false;
            ReadOptions options;
            options.on_general = [&told] { told = true; };
            try {
                ReadModel(model, file.string(), options);
                ADD_FAILURE() << "a VRML 1.0 file was read";
            } catch (const VrmlError& error) {
                EXPECT_EQ(error.line(), 1);
            }
            EXPECT_TRUE(told);
            EXPECT_TRUE(model.Details.empty());
            continue;
        }
        std::vector<test::Warning> warnings;
        const NormalizeResult normalized = test::NormalizeKeepingWarnings(bytes, warnings);
        const ReadOutcome outcome = ReadModel(model, file.string());
        EXPECT_TRUE(outcome.rewritten);
        EXPECT_EQ(outcome.shapes, normalized.summary.shapes);
        EXPECT_GT(test::TriangleTotal(model), 0);
        ASSERT_EQ(outcome.warnings.size(), warnings.size());
        for (std::size_t k = 0; k < warnings.size(); ++k) {
            EXPECT_EQ(outcome.warnings[k].message, warnings[k].message);
            EXPECT_EQ(outcome.warnings[k].line, warnings[k].line);
        }
        test::ExpectSameModel(model, test::Named(test::Import(normalized.text)));
        EXPECT_EQ(Outputs(model), Outputs(test::Import(normalized.text)));
    }
}

// What is no model is refused by the door, before either reader starts, with
// or without --strict.
TEST(ReadModel, AFileThatIsNoModelIsRefusedBeforeAnyReaderStarts) {
    const std::vector<fs::path> files = FilesIn(fs::path(MESHARO_TEST_DATA) / "not-a-model");
    ASSERT_GE(files.size(), 10u);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const FileKind kind = WhatFileIs(file.string());
        const std::string expected = RefusalText(kind);
        ASSERT_FALSE(expected.empty());
        // A STEP file, a GLB and a binary STL go to their own readers
        // (tests/step, tests/mesh); only the exact importer refuses them here.
        const bool taken_over = kind == FileKind::Step || kind == FileKind::GltfBinary || kind == FileKind::BinaryStl;
        for (const bool strict : {false, true}) {
            if (taken_over && !strict) continue;
            bool told = false;
            ReadOptions options;
            options.strict = strict;
            options.on_general = [&told] { told = true; };
            TModel model;
            ImportVrmlText(model, test::Lines({"\tappearance DEF Old Appearance {"}));
            EXPECT_EQ(test::FailureOfCall([&] { ReadModel(model, file.string(), options); }),
                      (test::Failure{"NotAModelError", expected, 0}));
            EXPECT_TRUE(model.Details.empty());
            EXPECT_EQ(test::FailureOfCall(
                          [&] { ReadModelBytes(model, ReadWholeFile(file.string()), file.string(), options); }),
                      (test::Failure{"NotAModelError", expected, 0}));
            EXPECT_FALSE(told);
        }
    }
}

// Transforms that take a corner past the largest double: the layout cannot
// hold it, and the file is refused at its shape, as its rewritten text's
// writer refuses it, with no part left.
TEST(ReadModel, ACornerBeyondTheRangeOfNumbersIsRefusedAtItsShape) {
    const std::string file = std::string(MESHARO_TEST_DATA) + "/normalize/beyond-the-range.wrl";
    TModel model;
    try {
        ReadModel(model, file);
        ADD_FAILURE() << "read";
    } catch (const VrmlError& error) {
        EXPECT_STREQ(error.what(),
                     "a point or normal of this shape lies beyond the range of numbers after its transforms");
        EXPECT_EQ(error.line(), 8);
    }
    EXPECT_TRUE(model.Details.empty());
}

TEST(ReadModel, StrictRefusesACompressedFileWithTheLayoutError) {
    const std::string packed = std::string(MESHARO_TEST_DATA) + "/normalize/primitives-packed.wrl.gz";
    ReadOptions strict;
    strict.strict = true;
    TModel model;
    EXPECT_EQ(test::FailureOfCall([&] { ReadModel(model, packed, strict); }),
              test::Layout("gzip-compressed file: the file is not in the exporter layout", 0));
    EXPECT_THROW(ReadModelBytes(model, ReadWholeFile(packed), packed, strict), NotInLayoutError);
    EXPECT_GT(test::TriangleTotal((ReadModel(model, packed), model)), 0);
}

TEST(ReadModel, StrictKeepsTheImportersRefusal) {
    const std::string kicad = std::string(MESHARO_REAL_SAMPLES) + "/kicad_stepup_sot223_8.wrl";
    TModel model;
    ReadOptions strict;
    strict.strict = true;
    const test::Failure failure = test::FailureOfCall([&] { ReadModel(model, kicad, strict); });
    EXPECT_EQ(failure, test::Layout("Material block before the first \"appearance DEF\" line: the file is not in "
                                    "the exporter layout",
                                    22));
    EXPECT_THROW(ReadModel(model, kicad, strict), NotInLayoutError);
}

TEST(ReadModel, ProgressMovesWithTheWorkAndCancelStopsIt) {
    const test::ScratchFolder dir;
    const fs::path big = dir / "progress.wrl";
    test::WriteFile(big, bench::GenerateModel({1, 2, 40000, 0}));  // a few megabytes: several blocks
    const std::uint64_t size = fs::file_size(big);
    std::vector<std::uint64_t> done;
    ReadOptions options;
    options.progress = [&](ReadStage stage, std::uint64_t bytes, std::uint64_t total) {
        EXPECT_EQ(stage, ReadStage::Reading);
        EXPECT_EQ(total, size);
        done.push_back(bytes);
    };
    TModel model;
    ReadModel(model, big.string(), options);
    ASSERT_GE(done.size(), 3u);
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    EXPECT_EQ(done.back(), size);

    // A file read as general VRML97 goes through its stages in order.
    std::vector<std::pair<ReadStage, std::uint64_t>> stages;
    options.progress = [&](ReadStage stage, std::uint64_t bytes, std::uint64_t) { stages.emplace_back(stage, bytes); };
    ReadModel(model, std::string(MESHARO_REAL_SAMPLES) + "/kicad_stepup_sot223_8.wrl", options);
    ASSERT_GE(stages.size(), 5u);
    EXPECT_EQ(stages[stages.size() - 5].first, ReadStage::Reading);
    const std::vector<std::pair<ReadStage, std::uint64_t>> last(stages.end() - 4, stages.end());
    EXPECT_EQ(last, (std::vector<std::pair<ReadStage, std::uint64_t>>{{ReadStage::Rewriting, 0},
                                                                      {ReadStage::Rewriting, 1},
                                                                      {ReadStage::Importing, 0},
                                                                      {ReadStage::Importing, 1}}));

    // Cancelled after the second block: the import stops as at an error.
    std::atomic<bool> cancel{false};
    int reports = 0;
    options.cancel = &cancel;
    options.progress = [&](ReadStage, std::uint64_t, std::uint64_t) {
        if (++reports == 2) cancel = true;
    };
    EXPECT_THROW(ReadModel(model, big.string(), options), CancelledError);
    EXPECT_EQ(reports, 2);
    test::ExpectConsistent(model);
    EXPECT_THROW(ReadModel(model, std::string(MESHARO_REAL_SAMPLES) + "/kicad_stepup_sot223_8.wrl", options),
                 CancelledError);
    EXPECT_TRUE(model.Details.empty());
}

}  // namespace
}  // namespace mesharo
