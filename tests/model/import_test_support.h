#pragma once
// Helpers shared by the importer tests.

#include <initializer_list>
#include <string>
#include <string_view>
#include <typeinfo>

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

inline TModel Import(std::string_view text) {
    TModel model;
    ImportVrmlText(model, text);
    return model;
}

struct Failure {
    std::string kind;  // "ConvertError", "LayoutError", "IoError", or "none"
    std::string message;
    int line = 0;
};

inline std::ostream& operator<<(std::ostream& out, const Failure& f) {
    return out << f.kind << " at line " << f.line << ": " << f.message;
}

inline bool operator==(const Failure& a, const Failure& b) {
    return a.kind == b.kind && a.message == b.message && a.line == b.line;
}

inline Failure FailureOf(TModel& model, std::string_view text) {
    try {
        ImportVrmlText(model, text);
    } catch (const ConvertError& e) {
        return {"ConvertError", e.what(), e.line()};
    } catch (const LayoutError& e) {
        return {"LayoutError", e.what(), e.line()};
    } catch (const IoError& e) {
        return {"IoError", e.what(), e.line()};
    }
    return {"none", "", 0};
}

inline Failure FailureOf(std::string_view text) {
    TModel model;
    return FailureOf(model, text);
}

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
        const auto n = static_cast<std::size_t>(part.TriangleCount);
        EXPECT_EQ(part.Normals.size(), n);
        EXPECT_EQ(part.VertexA.size(), n);
        EXPECT_EQ(part.VertexB.size(), n);
        EXPECT_EQ(part.VertexC.size(), n);
    }
}

}  // namespace mesharo::test
