// The one rule for every file: a file in the exporter layout keeps exactly
// what the importer makes of it, and any other goes through the normaliser.

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bench/model_generator.h"
#include "export/gl_listing.h"
#include "export/ogl_writer.h"
#include "../hostile/hostile_support.h"
#include "model/errors.h"
#include "io/file_io.h"
#include "model/layout_probe.h"
#include "normalize/read_model.h"
#include "normalize/vrml_lexer.h"
#include "normalize_test_support.h"

namespace mesharo {
namespace {

namespace fs = std::filesystem;

// The files of `folder` (not below it), sorted so failures read the same each run.
std::vector<fs::path> FilesIn(const fs::path& folder) {
    // A missing folder makes the iterator throw, so a wrong path fails the test instead of giving
    // an empty list.
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() != ".md") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The fixtures of the importer that are the normaliser's by the rule: those
// the importer refuses before any part with "the file is not in the exporter
// layout", a VRML97 file with nothing in it for the importer, and the
// window's general VRML97 fixtures.
const char* const kGeneralSide[] = {
    "import/material-before-first-part.wrl",   "corpus/coordindex-list-before-first-part.wrl",
    "corpus/material-before-first-part.wrl",   "corpus/only-carriage-returns.wrl",
    "corpus/point-list-before-first-part.wrl", "corpus/vector-list-before-first-part.wrl",
    "ui/no-parts.wrl",                         "ui/general-refused-inline.wrl",
    "ui/general-syntax-error.wrl",             "ui/three-boxes.wrl",
};

// Compares just the last folder and the file name, so the roots set by the build do not matter:
// any path ending in ui/no-parts.wrl matches. The corpus entries therefore match only while the
// files lie directly in a folder called corpus.
bool OnGeneralSide(const fs::path& file) {
    const std::string name = file.parent_path().filename().string() + "/" + file.filename().string();
    for (const char* general : kGeneralSide)
        if (name == general) return true;
    return false;
}

// Every file of the importer's own fixtures, the fuzzer's corpus and models
// the benchmark generator writes into `generated`.
std::vector<fs::path> LayoutSideFiles(const fs::path& generated) {
    // The list includes the fixtures named in kGeneralSide; callers tell them apart with
    // OnGeneralSide. The generated paths point into `generated`, so that folder has to outlive the
    // use of the list.
    std::vector<fs::path> files;
    for (const char* folder : {"import", "export", "ui"})
        for (const fs::path& file : FilesIn(fs::path(MESHARO_TEST_DATA) / folder))
            if (file.extension() == ".wrl") files.push_back(file);
    // Corpus files are taken whatever their extension, except for the .md files that FilesIn
    // drops.
    for (const fs::path& file : FilesIn(MESHARO_FUZZ_CORPUS)) files.push_back(file);
    // Numbers the generated files from 0, so that the three models do not overwrite each other.
    int k = 0;
    for (const bench::GeneratorOptions& options :
         {bench::GeneratorOptions{1, 1, 200, 0}, bench::GeneratorOptions{7, 5, 40, 2}, bench::GeneratorOptions{3, 12, 8, 3}}) {
        const fs::path file = generated / ("generated-" + std::to_string(k++) + ".wrl");
        const std::string text = bench::GenerateModel(options);
        test::WriteFile(file, text);
        files.push_back(file);
    }
    return files;
}

// Whichever comes first decides: a shape header puts the text in the layout, a material line or
// list row puts it outside. If neither turns up, the text counts as layout unless it opens as a
// VRML or X3D file. For example, "# a comment" followed by "Group { }" is in the layout, while a
// "#VRML V2.0 utf8" line followed by a Box is not.
TEST(LayoutRule, DecidedByTheFirstLineThatNeedsAPart) {
    struct Case {
        const char* what;
        std::string text;
        bool layout;
    };
    const std::string header = "\tappearance DEF Red Appearance {";
    const std::string material = "\t\t\tdiffuseColor 0.8 0.4 0";
    // Several rows differ from a neighbour in one detail. A header with one more tab in front is
    // not recognised, so the material after it decides and the answer is false. In the Ctrl-Z row
    // the material lies past the end of the text, so nothing is left to decide against the layout.
    // Compressed data is outside even with a header in its bytes.
    const Case cases[] = {
        {"a shape header before the material", test::Lines({"#VRML V2.0 utf8", "Shape {", header, material}), true},
        {"the material first", test::Lines({"#VRML V2.0 utf8", material, header}), false},
        {"a point list with rows first", test::Lines({"\t\t\tpoint [", "\t\t\t\t0 0 0", header}), false},
        {"a vector list with rows first", test::Lines({"\t\t\tvector [", header}), false},
        {"a coordIndex list with rows first", test::Lines({"\t\tcoordIndex [", header}), false},
        {"a list row ending in a comma", test::Lines({"point 0 0 0,", header}), false},
        {"a Viewpoint holds \"point\" but starts no rows", test::Lines({"Viewpoint {", header, material}), true},
        {"\"point\" without its bracket starts no rows", test::Lines({"\t\t\tpoint", "\t\t\t[", header}), true},
        {"a header indented by two characters is no header",
         test::Lines({"#VRML V2.0 utf8", "\t" + header, material}), false},
        {"a header whose name holds diffuse is a header first", test::Lines({"\tappearance DEF diffuse1 Appearance {"}),
         true},
        {"a header of just the keyword", test::Lines({"\tappearance DEF"}), true},
        {"a reuse line is no header", test::Lines({"\tappearance USE Red", material}), false},
        {"\"Diffuse\" in capitals needs nothing", test::Lines({"#VRML V2.0 utf8", "DiffuseColor 1 1 1"}), false},
        {"carriage returns are dropped, not line ends", "\tShape {\r" + material + "\r" + header + "\r", false},
        {"a Ctrl-Z at the start of a line ends the file", test::Lines({"x", "\x1A", material}), true},
        {"empty", "", true},
        {"text with nothing for the importer", test::Lines({"# a comment", "Group { }"}), true},
        {"a VRML97 file with nothing for the importer",
         test::Lines({"#VRML V2.0 utf8", "Shape { geometry Box { } }"}), false},
        {"a VRML 1.0 file", test::Lines({"#VRML V1.0 ascii", "Cube { }"}), false},
        {"a classic X3D file", test::Lines({"#X3D V3.0 utf8", "Shape { geometry Box { } }"}), false},
        {"gzip-compressed", std::string("\x1f\x8b\x08\x00", 4) + header, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsInExporterLayout(c.text), c.layout);
        // The same bytes are written out and probed again by path, so the text probe and the file
        // probe are held to one answer.
        const test::ScratchFolder dir;
        const fs::path file = dir / "layout-rule.wrl";
        test::WriteFile(file, c.text);
        EXPECT_EQ(IsFileInExporterLayout(file.string()), c.layout);
    }
}

TEST(LayoutRule, EveryLayoutFixtureAndGeneratedModelIsInTheLayout) {
    const test::ScratchFolder generated;
    for (const fs::path& file : LayoutSideFiles(generated)) {
        SCOPED_TRACE(file.string());
        // The check runs both ways: files listed in kGeneralSide must be reported as outside the
        // layout, all others as inside. A new fixture that belongs to the normaliser has to be
        // added to that list.
        const bool layout = !OnGeneralSide(file);
        EXPECT_EQ(IsFileInExporterLayout(file.string()), layout);
        EXPECT_EQ(IsInExporterLayout(ReadWholeFile(file.string())), layout);
    }
}

// What the fuzzer checks on every input, here on every file at hand: a file
// the importer refuses before any part is never in the layout, and any other
// file outside the layout (not compressed) gives the importer no part and no
// fault.
TEST(LayoutRule, AgreesWithTheImporter) {
    const test::ScratchFolder generated;
    // The real samples and the normaliser's own fixtures are added because the importer's files
    // alone give few cases outside the layout.
    std::vector<fs::path> files = LayoutSideFiles(generated);
    for (const char* folder : {MESHARO_REAL_SAMPLES, MESHARO_TEST_DATA "/normalize"})
        for (const fs::path& file : FilesIn(folder)) files.push_back(file);
    int outside = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const std::string bytes = ReadWholeFile(file.string());
        TModel model;
        // Kept apart because they mean different things: refused is the importer saying the file
        // is not in its layout, failed is any other error of the program. The refusal is caught
        // first so that it does not count as failed.
        bool refused = false, failed = false;
        try {
            ImportVrmlText(model, bytes);
        } catch (const NotInLayoutError&) {
            refused = true;
        } catch (const MesharoError&) {
            failed = true;
        }
        const bool layout = IsInExporterLayout(bytes);
        // Holds in one direction only. A file that fails with another error may still be in the
        // layout, and nothing more is asked of it here.
        EXPECT_FALSE(refused && layout);
        // Files starting with the gzip signature are left out, since their packed bytes say
        // nothing about the text inside.
        if (!layout && !refused && !bytes.starts_with("\x1f\x8b")) {
            ++outside;
            EXPECT_FALSE(failed);
            EXPECT_EQ(model.DetailCount, 0);
        }
    }
    // Without a minimum, the two checks above could pass by never being reached.
    EXPECT_GE(outside, 3);  // poser's, the empty VRML97 file, the normaliser's fixtures with primitives only
}

TEST(LayoutRule, NoRealSampleIsInTheLayout) {
    const std::vector<fs::path> files = FilesIn(MESHARO_REAL_SAMPLES);
    // Guards against a sample folder that is empty or incomplete, for which the loop would prove
    // little or nothing.
    ASSERT_GE(files.size(), 23u);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        EXPECT_FALSE(IsFileInExporterLayout(file.string()));
    }
}

// The listing and the OGL file of a model, named as the window names it.
std::string Outputs(TModel model) {
    // The model is taken by value, so naming its parts leaves the caller's model as it was
    // imported.
    NameDetails(model);
    std::string bytes;
    WriteListing(model, bytes);
    // The writer hands over its output in pieces, which are appended behind the listing; one
    // string comparison then covers both formats.
    WriteOgl(model, [&bytes](const char* data, std::size_t size) { bytes.append(data, size); });
    return bytes;
}

TEST(ReadModel, ALayoutFileKeepsExactlyWhatTheImporterMakesOfIt) {
    const test::ScratchFolder generated;
    for (const fs::path& file : LayoutSideFiles(generated)) {
        if (OnGeneralSide(file)) continue;
        SCOPED_TRACE(file.string());
        TModel exact, one_step;
        // Files that fail to import are compared too: both routes must end with the same kind,
        // message and line, and leave the same parts behind.
        const test::Failure expected = test::FailureOfCall([&] { ImportVrml(exact, file.string()); });
        ReadOutcome outcome;
        const test::Failure got = test::FailureOfCall([&] { outcome = ReadModel(one_step, file.string()); });
        EXPECT_EQ(got, expected);
        // If ReadModel threw, the assignment to outcome never took place, so these two checks then
        // see its initial values.
        EXPECT_FALSE(outcome.rewritten);
        EXPECT_TRUE(outcome.warnings.empty());
        test::ExpectSameModel(one_step, exact);
        // Output is compared only after a successful import; for a failed one the partial models
        // are compared above and nothing is written.
        if (expected.kind == "none") {
            EXPECT_EQ(Outputs(one_step), Outputs(exact));
        }

        TModel from_bytes;
        // The third route gets the bytes already read, along with the path, and must match the
        // plain import in result and in error.
        const test::Failure in_memory = test::FailureOfCall(
            [&] { outcome = ReadModelBytes(from_bytes, ReadWholeFile(file.string()), file.string()); });
        EXPECT_EQ(in_memory, expected);
        test::ExpectSameModel(from_bytes, exact);
    }
}

TEST(ReadModel, AVrmlFileWithNothingForTheImporterIsTheSameEmptyModelEitherWay) {
    TModel model;
    // This fixture is in kGeneralSide, so it is rewritten although no shape comes out of it.
    // AgreesWithTheImporter runs the same file through the importer itself.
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
        // The one sample that must be refused, because it is VRML 1.0. It leaves the loop early,
        // as there is no normalised text to compare with.
        if (file.filename() == "solidworks_vrml1_tssop5.wrl") {
            bool told = false;
            ReadOptions options;
            // Being told before the error shows that the file was first taken as a general one and
            // refused after that.
            options.on_general = [&told] { told = true; };
            try {
                ReadModel(model, file.string(), options);
                // Reached only if ReadModel returned without throwing.
                ADD_FAILURE() << "a VRML 1.0 file was read";
            } catch (const VrmlError& error) {
                EXPECT_EQ(error.line(), 1);
            }
            EXPECT_TRUE(told);
            EXPECT_TRUE(model.Details.empty());
            continue;
        }
        std::vector<test::Warning> warnings;
        // The expected result is built by hand from the two separate steps, normalising the bytes
        // and importing the text that gives. ReadModel has to match it in shapes, warnings, parts
        // and written output.
        const NormalizeResult normalized = test::NormalizeKeepingWarnings(bytes, warnings);
        const ReadOutcome outcome = ReadModel(model, file.string());
        EXPECT_TRUE(outcome.rewritten);
        EXPECT_EQ(outcome.shapes, normalized.summary.shapes);
        EXPECT_GT(test::TriangleTotal(model), 0);
        // Ends the test on a different count, since the loop indexes both lists with the same k.
        ASSERT_EQ(outcome.warnings.size(), warnings.size());
        for (std::size_t k = 0; k < warnings.size(); ++k) {
            EXPECT_EQ(outcome.warnings[k].message, warnings[k].message);
            EXPECT_EQ(outcome.warnings[k].line, warnings[k].line);
        }
        test::ExpectSameModel(model, test::Import(normalized.text));
        EXPECT_EQ(Outputs(model), Outputs(test::Import(normalized.text)));
    }
}

TEST(ReadModel, StrictKeepsTheImportersRefusal) {
    const std::string kicad = std::string(MESHARO_REAL_SAMPLES) + "/kicad_stepup_sot223_8.wrl";
    TModel model;
    ReadOptions strict;
    // Strict mode keeps the file from the normaliser, so the importer's own error comes out, with
    // the line counted in the file as it stands on disk.
    strict.strict = true;
    const test::Failure failure = test::FailureOfCall([&] { ReadModel(model, kicad, strict); });
    EXPECT_EQ(failure, test::Layout("Material block before the first \"appearance DEF\" line: the file is not in "
                                    "the exporter layout",
                                    22));
    // FailureOfCall reports this error under the wider kind "LayoutError", so the exact type needs
    // a check of its own.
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
        // A file in the layout reports no stage but Reading, with the file size as the total each
        // time.
        EXPECT_EQ(stage, ReadStage::Reading);
        EXPECT_EQ(total, size);
        done.push_back(bytes);
    };
    TModel model;
    ReadModel(model, big.string(), options);
    // Fewer reports would mean that the file fits in too few blocks to show movement, or to be
    // cancelled after the second one further down.
    ASSERT_GE(done.size(), 3u);
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    EXPECT_EQ(done.back(), size);

    // A file read as general VRML97 goes through its stages in order.
    std::vector<std::pair<ReadStage, std::uint64_t>> stages;
    options.progress = [&](ReadStage stage, std::uint64_t bytes, std::uint64_t) { stages.emplace_back(stage, bytes); };
    ReadModel(model, std::string(MESHARO_REAL_SAMPLES) + "/kicad_stepup_sot223_8.wrl", options);
    ASSERT_GE(stages.size(), 5u);
    // The number of Reading reports depends on the file, so the stages are counted from the end:
    // the fifth from last is still Reading, and the last four are the start and end of rewriting
    // and importing.
    EXPECT_EQ(stages[stages.size() - 5].first, ReadStage::Reading);
    const std::vector<std::pair<ReadStage, std::uint64_t>> last(stages.end() - 4, stages.end());
    EXPECT_EQ(last, (std::vector<std::pair<ReadStage, std::uint64_t>>{
                        {ReadStage::Rewriting, 0}, {ReadStage::Rewriting, 1}, {ReadStage::Importing, 0},
                        {ReadStage::Importing, 1}}));

    // Cancelled after the second block: the import stops as at an error.
    std::atomic<bool> cancel{false};
    int reports = 0;
    options.cancel = &cancel;
    options.progress = [&](ReadStage, std::uint64_t, std::uint64_t) {
        // The flag is set from inside the second report and has to be noticed before a third is
        // made, which is why reports must still be 2 after the throw.
        if (++reports == 2) cancel = true;
    };
    EXPECT_THROW(ReadModel(model, big.string(), options), CancelledError);
    EXPECT_EQ(reports, 2);
    // Parts read before the cancel may remain, but their lists must agree with their counts.
    test::ExpectConsistent(model);
    // The flag is still set, so this read is cancelled as well. The model must end up empty,
    // without parts left from the big file.
    EXPECT_THROW(ReadModel(model, std::string(MESHARO_REAL_SAMPLES) + "/kicad_stepup_sot223_8.wrl", options),
                 CancelledError);
    EXPECT_TRUE(model.Details.empty());
}

}  // namespace
}  // namespace mesharo
