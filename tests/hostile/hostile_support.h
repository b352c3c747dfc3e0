#pragma once
// Helpers shared by the tests of hostile and broken input files.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../layout/import_test_support.h"
#include "export/gl_listing.h"
#include "export/ogl_writer.h"
#include "layout/vrml_import.h"
#include "model/detail.h"
#include "model/errors.h"
#include "support/files.h"
#include "support/peak_memory.h"  // MESHARO_UNDER_ASAN
#include "support/scratch_folder.h"

namespace mesharo::hostile {

namespace fs = std::filesystem;

// One part with a square of two triangles: the file every hostile case is
// followed by, to show that the importer still works.
inline std::string GoodFile() {
    return "\tappearance DEF Good Appearance {\n"
           "\t\t\tdiffuseColor 0.8 0.4 0\n"
           "\t\t\tspecularColor 0.5 0.5 0.5\n"
           "\t\t\temissiveColor 0 0 0\n"
           "\t\t\tambientIntensity 0.2\n"
           "\t\t\tshininess 0.1\n"
           "\t\t\ttransparency 0\n"
           "\t\t\tpoint [\n"
           "\t\t\t\t0 0 0,\n"
           "\t\t\t\t10 0 0,\n"
           "\t\t\t\t10 10 0,\n"
           "\t\t\t\t0 10 0\n"
           "\t\t\t]\n"
           "\t\t\tvector [\n"
           "\t\t\t\t0 0 1,\n"
           "\t\t\t\t0 0 1,\n"
           "\t\t\t\t0 0 1,\n"
           "\t\t\t\t0 0 1\n"
           "\t\t\t]\n"
           "\t\tcoordIndex [\n"
           "\t\t\t0, 1, 2, -1,\n"
           "\t\t\t2, 3, 0, -1\n"
           "\t\t]\n";
}

// What an import ended with.
using Outcome = mesharo::test::Failure;

inline Outcome ImportOutcome(TModel& model, const std::string& path) {
    return mesharo::test::FailureOfCall([&] { ImportVrml(model, path); });
}

// What every reader of the model relies on, whatever the import ended with;
// the listing and the OGL file can be made of it.
inline void ExpectUsable(const TModel& model) {
    ASSERT_EQ(check::ModelFault(model), "");
    TModel named = model;
    NameDetails(named);
    std::string listing;
    WriteListing(named, listing);
    EXPECT_EQ(OglBytes(named).size(), OglSize(named));
}

// A good file imported into the same model after the hostile one gives
// exactly its own part.
inline void ExpectNextImportWorks(TModel& model, const fs::path& dir) {
    const fs::path good = dir / "good-after-hostile.wrl";
    test::WriteFile(good, GoodFile());
    ASSERT_EQ(ImportOutcome(model, good.string()), (Outcome{"none", "", 0}));
    ASSERT_EQ(model.DetailCount, 1);
    EXPECT_EQ(model.Details[0].DefName, "Good");
    EXPECT_EQ(model.Details[0].TriangleCount, 2);
    EXPECT_EQ(model.Details[0].Color, 0x7FFE);
    std::string listing;
    WriteListing(model, listing);
    EXPECT_NE(listing.find("glVertex3f (10.000000000,10.000000000,0.000000000);"), std::string::npos)
        << listing.substr(0, 400);
}

}  // namespace mesharo::hostile
