/*
 * Runs the importer on text held in memory and turns the way it ended into a Failure, so that a
 * test can compare error kind, message and line in one step. FailureOfCall does the catching and
 * both FailureOf overloads go through it, while FloatError, IntegerError and Layout build the
 * values to expect. Two further checks look at the models themselves, one against another or a
 * single one against its own counts. No state is kept between calls.
 */
#pragma once
// Helpers shared by the importer tests.

#include <cstring>
#include <exception>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "model/detail.h"
#include "model/errors.h"
#include "model/vrml_import.h"

namespace mesharo::test {

inline std::string DataPath(const std::string& name) { return std::string(MESHARO_TEST_DATA) + "/import/" + name; }

// Lines joined with line feeds, the last one ended too.
inline std::string Lines(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// An importer error passes straight through to the test; use FailureOf where one is expected.
inline TModel Import(std::string_view text) {
    TModel model;
    ImportVrmlText(model, text);
    return model;
}

struct Failure {
    std::string kind;  // "ConvertError", "LayoutError", "IoError", "none", or "other: <type>"
    std::string message;
    int line = 0;
};

// Lets GoogleTest print a Failure when a comparison fails. A message of 250 bytes is shown as its
// first 200 and then "... (250 bytes)".
inline std::ostream& operator<<(std::ostream& out, const Failure& f) {
    out << f.kind << " at line " << f.line << ": ";
    if (f.message.size() > 200) return out << f.message.substr(0, 200) << "... (" << f.message.size() << " bytes)";
    return out << f.message;
}

inline bool operator==(const Failure& a, const Failure& b) {
    return a.kind == b.kind && a.message == b.message && a.line == b.line;
}

// How `import` (a call that imports) ended: the program's error kinds with
// their message and line, any other exception by its type, or "none".
template <class Import>
Failure FailureOfCall(Import&& import) {
    // Handlers are tried in order, so the general one stays last: it has no line to report and
    // gives 0.
    try {
        import();
    } catch (const ConvertError& e) {
        return {"ConvertError", e.what(), e.line()};
    } catch (const LayoutError& e) {
        return {"LayoutError", e.what(), e.line()};
    } catch (const IoError& e) {
        return {"IoError", e.what(), e.line()};
    } catch (const std::exception& e) {
        return {std::string("other: ") + typeid(e).name(), e.what(), 0};
    }
    return {"none", "", 0};
}

// The caller keeps the model, so it can look at what an import left behind when it failed.
inline Failure FailureOf(TModel& model, std::string_view text) {
    return FailureOfCall([&] { ImportVrmlText(model, text); });
}

template <class T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
    // Comparing bytes makes 0.0 and -0.0 differ. Padding inside T would be compared too, so T
    // should have none. Empty lists skip memcmp, since their data() may be null.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Two imports gave the same parts, bit for bit (a NaN equals itself).
inline void ExpectSameModel(const TModel& a, const TModel& b) {
    // The two assertions end this function before the loop could index past the end of b.Details.
    ASSERT_EQ(a.DetailCount, b.DetailCount);
    ASSERT_EQ(a.Details.size(), b.Details.size());
    EXPECT_EQ(a.CurrentDetail, b.CurrentDetail);
    for (std::size_t i = 0; i < a.Details.size(); ++i) {
        SCOPED_TRACE("part " + std::to_string(i));
        const TDetail& x = a.Details[i];
        const TDetail& y = b.Details[i];
        EXPECT_EQ(x.DefName, y.DefName);
        EXPECT_EQ(x.Color, y.Color);
        EXPECT_EQ(x.PointCount, y.PointCount);
        EXPECT_EQ(x.NormalCount, y.NormalCount);
        EXPECT_EQ(x.TriangleCount, y.TriangleCount);
        EXPECT_TRUE(SameBits(x.Diffuse, y.Diffuse) && SameBits(x.Specular, y.Specular) &&
                    SameBits(x.Emission, y.Emission) && SameBits(x.Ambient, y.Ambient) &&
                    SameBits(x.Shininess, y.Shininess) && SameBits(x.Transparency, y.Transparency));
        EXPECT_TRUE(SameBits(x.Normals, y.Normals) && SameBits(x.VertexA, y.VertexA) &&
                    SameBits(x.VertexB, y.VertexB) && SameBits(x.VertexC, y.VertexC));
    }
}

inline Failure FailureOf(std::string_view text) {
    TModel model;
    return FailureOf(model, text);
}

// A piece "1.2.3" gives the message "'1.2.3' is not a valid floating point value".
inline Failure FloatError(std::string_view piece, int line) {
    std::string message = "'";
    message += piece;
    message += "' is not a valid floating point value";
    return {"ConvertError", message, line};
}

inline Failure IntegerError(std::string_view piece, int line) {
    std::string message = "'";
    message += piece;
    message += "' is not a valid integer value";
    return {"ConvertError", message, line};
}

inline Failure Layout(std::string message, int line) { return {"LayoutError", std::move(message), line}; }

// Every part has as many triangles as its four per-triangle lists hold.
inline void ExpectConsistent(const TModel& model) {
    EXPECT_EQ(model.DetailCount, static_cast<int32_t>(model.Details.size()));
    for (const TDetail& part : model.Details) {
        // A negative count turns into a huge size here, so it fails the four comparisons as well.
        const auto n = static_cast<std::size_t>(part.TriangleCount);
        EXPECT_EQ(part.Normals.size(), n);
        EXPECT_EQ(part.VertexA.size(), n);
        EXPECT_EQ(part.VertexB.size(), n);
        EXPECT_EQ(part.VertexC.size(), n);
    }
}

}  // namespace mesharo::test
