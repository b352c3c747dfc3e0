#pragma once
// The scene as the parser hands it on: nodes with their fields kept by the
// syntax of their values, so that any node, known or not, can be read and the
// walk can pick the few fields it understands.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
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
    // The first number written in hexadecimal, and its line: only integer
    // fields take one (float fields refuse the value), but the parser does
    // not know which kind a field is.
    std::string hexadecimal;
    int hexadecimalLine = 0;

    bool hasNumbers() const { return !numbers.empty() || !integers.empty(); }
    size_t numberCount() const { return numbers.size() + integers.size(); }
};

// A field's value is shared, not owned: the copies that prototype instances
// make of a node share every value they do not bind, and a value bound
// through IS is the instance's own (or the declared default), shared too. A
// value is never changed once its node is made.
struct VrmlField {
    std::string name;
    std::shared_ptr<const VrmlValue> shared;

    VrmlField(std::string field_name, VrmlValue field_value)
        : name(std::move(field_name)), shared(std::make_shared<const VrmlValue>(std::move(field_value))) {}
    VrmlField(std::string field_name, std::shared_ptr<const VrmlValue> field_value)
        : name(std::move(field_name)), shared(std::move(field_value)) {}

    const VrmlValue& value() const { return *shared; }
};

struct VrmlNode {
    std::string type;       // for an expanded prototype instance: the type of the body's first node
    std::string protoName;  // the prototype an instance was expanded from
    std::string defName;
    int line = 0;
    std::vector<VrmlField> fields;
    // Set on an instance that could not be expanded (an EXTERNPROTO): why not.
    std::string refusal;
    // Inside a prototype body: whether this node, or one below it, has a
    // field given by IS. Only those differ from one instance to the next;
    // the parser sets it as it makes the node, so that no instance walks
    // the body to find out.
    bool bindsInterface = false;
    // The levels of nodes from this one down to its deepest, itself included:
    // USE and PROTO instances can stack nodes far deeper than the text nests
    // them, and the parser refuses what no walk could draw.
    int height = 1;

    // The field of that name, or nullptr when the node does not give it.
    const VrmlValue* field(std::string_view name) const {
        for (const VrmlField& f : fields)
            if (f.name == name) return f.shared.get();
        return nullptr;
    }
};

// Receives the reader's warnings, in UTF-8: what it skipped or could not use, and where.
using VrmlWarningSink = std::function<void(const std::string& message, int line)>;

struct VrmlScene {
    std::vector<VrmlNodePtr> roots;
    // What the scene holds, counted in numbers as the numbers limit counts it
    // (vrml97/scene_budget.h): the files it inlines may hold the rest.
    int64_t numbers = 0;
};

}  // namespace mesharo
