#pragma once
// Shared by the normaliser's tests: reading fixtures, normalising, and
// importing the result with the real importer.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../layout/import_test_support.h"  // Import: what the program's own importer makes of a text
#include "layout/vrml_import.h"
#include "model/detail.h"
#include "support/files.h"
#include "vrml97/normalize.h"
#include "vrml97/vrml_lexer.h"  // VrmlError

namespace mesharo::test {

inline std::string Fixture(const std::string& name) {
    return ReadFile(std::string(MESHARO_TEST_DATA) + "/normalize/" + name);
}

struct Warning {
    std::string message;
    int line;
};

// Normalises text, keeping the warnings.
inline NormalizeResult NormalizeKeepingWarnings(std::string_view text, std::vector<Warning>& warnings) {
    return NormalizeVrml(text, [&](const std::string& m, int line) { warnings.push_back({m, line}); });
}

// Normalises text and imports the result.
inline TModel NormalizeAndImport(std::string_view text) { return Import(NormalizeVrml(text).text); }

// A fixture the rewrite refuses: the line (0 for the file as a whole) and the message.
struct Refusal {
    const char* fixture;
    int line;
    const char* message;
};

inline void ExpectRefused(const Refusal& refusal) {
    try {
        NormalizeVrml(Fixture(refusal.fixture));
        ADD_FAILURE() << refusal.fixture << " was accepted";
    } catch (const VrmlError& e) {
        EXPECT_EQ(e.line(), refusal.line) << refusal.fixture;
        EXPECT_STREQ(e.what(), refusal.message) << refusal.fixture;
    }
}

inline int64_t TriangleTotal(const TModel& model) {
    int64_t total = 0;
    for (const TDetail& d : model.Details) total += d.TriangleCount;
    return total;
}

}  // namespace mesharo::test
