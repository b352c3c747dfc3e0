#pragma once
// Helpers shared by the importer tests.

#include <exception>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "layout/vrml_import.h"
#include "model/detail.h"
#include "model/errors.h"
#include "support/model_check.h"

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
    std::string kind;  // "ConvertError", "LayoutError", "IoError", "NotAModelError", "none", or "other: <type>"
    std::string message;
    int line = 0;
};

inline std::ostream& operator<<(std::ostream& out, const Failure& f) {
    out << f.kind << " at line " << f.line << ": ";
    if (f.message.size() > 200) return out << f.message.substr(0, 200) << "... (" << f.message.size() << " bytes)";
    return out << f.message;
}

inline bool operator==(const Failure& a, const Failure& b) {
    return a.kind == b.kind && a.message == b.message && a.line == b.line;
}

// How `call` (one that imports) ended: the program's error kinds with
// their message and line, any other exception by its type, or "none".
template <class Call>
Failure FailureOfCall(Call&& call) {
    try {
        call();
    } catch (const ConvertError& e) {
        return {"ConvertError", e.what(), e.line()};
    } catch (const LayoutError& e) {
        return {"LayoutError", e.what(), e.line()};
    } catch (const IoError& e) {
        return {"IoError", e.what(), e.line()};
    } catch (const NotAModelError& e) {
        return {"NotAModelError", e.what(), e.line()};
    } catch (const std::exception& e) {
        return {std::string("other: ") + typeid(e).name(), e.what(), 0};
    }
    return {"none", "", 0};
}

inline Failure FailureOf(TModel& model, std::string_view text) {
    return FailureOfCall([&] { ImportVrmlText(model, text); });
}

// Two imports gave the same parts, bit for bit (a NaN equals itself).
inline void ExpectSameModel(const TModel& a, const TModel& b) { EXPECT_EQ(check::ModelDifference(a, b), ""); }

// A model with its parts named, as the door (read/read_model.h) gives one it
// read whole.
inline TModel Named(TModel model) {
    NameDetails(model);
    return model;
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

// A model every reader can take (support/model_check.h).
inline void ExpectConsistent(const TModel& model) { EXPECT_EQ(check::ModelFault(model), ""); }

}  // namespace mesharo::test
