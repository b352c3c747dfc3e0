#pragma once
// The scene as the parser hands it on: nodes with their fields kept by the
// syntax of their values, so that any node, known or not, can be read and the
// walk can pick the few fields it understands.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mesharo {

struct VrmlNode;
using VrmlNodePtr = std::shared_ptr<const VrmlNode>;

// A field value as written. Numbers are kept as doubles (every 32-bit integer
// is exact in a double), but for the index lists of face and line sets
// written as plain integers, which are kept in `integers` instead: they are
// the longest lists of a file, and half the memory is half the fresh pages to
// fill. A value keeps its numbers in one of the two lists, never both; each
// integer reads back as the double its text gives (no "-0" among them). A
// value holds one kind of item only, but an empty list "[ ]" holds none.
struct VrmlValue {
    std::vector<double> numbers;
    std::vector<int32_t> integers;
    std::vector<std::string> strings;
    std::vector<bool> bools;
    std::vector<VrmlNodePtr> nodes;  // NULL is kept as an empty pointer
    std::string isName;              // inside a prototype body: "IS isName", not yet bound
    int line = 0;

    bool hasNumbers() const { return !numbers.empty() || !integers.empty(); }
    size_t numberCount() const { return numbers.size() + integers.size(); }
};

struct VrmlField {
    std::string name;
    VrmlValue value;
};

struct VrmlNode {
    std::string type;       // for an expanded prototype instance: the type of the body's first node
    std::string protoName;  // the prototype an instance was expanded from
    std::string defName;
    int line = 0;
    std::vector<VrmlField> fields;
    // Set on an instance that could not be expanded (an EXTERNPROTO): why not.
    std::string refusal;

    // The field of that name, or nullptr when the node does not give it.
    const VrmlValue* field(std::string_view name) const {
        for (const VrmlField& f : fields)
            if (f.name == name) return &f.value;
        return nullptr;
    }
};

// Receives the reader's warnings: what it skipped or could not use, and where.
using VrmlWarningSink = std::function<void(const std::string& message, int line)>;

struct VrmlScene {
    std::vector<VrmlNodePtr> roots;
};

}  // namespace mesharo
