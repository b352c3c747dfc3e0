/*
 * Looks a field up by name on a node, checks the kinds and number of entries its value holds, and
 * hands it on as a plain C++ value. An absent field takes its default before any check runs, so
 * only a value the file gives can throw. Single numbers pass through exactNumbers and lists
 * through numberList; where doubles are wanted, both lead to doublesOf, which converts only values
 * kept as integers. References, spans and node pointers returned here may point into the node or
 * the caller's scratch, so both must outlive them.
 */
#include "vrml97/vrml_fields.h"

#include <cmath>
#include <string>

namespace mesharo {
namespace {

[[noreturn]] void wrongShape(const VrmlNode& node, std::string_view field, const VrmlValue& v, std::string_view needs) {
    // A value whose line is 0 is reported at the line of its node.
    throw VrmlError("the field " + std::string(field) + " of the " + node.type + " node needs " + std::string(needs),
                    v.line ? v.line : node.line);
}

[[noreturn, gnu::cold]] void hexadecimalFloat(const VrmlValue& v) {
    throw VrmlError("'" + v.hexadecimal + "' is not a number: hexadecimal is for integer fields only",
                    v.hexadecimalLine);
}

// What a list field the node does not give reads as.
const std::vector<double> kNoNumbers;

// An empty value passes as well, so a caller that needs entries must test the count itself.
bool holdsOnlyNumbers(const VrmlValue& v) {
    return v.strings.empty() && v.bools.empty() && v.nodes.empty() && v.isName.empty();
}

// v's numbers as doubles: in place, or converted from the integers the parser
// kept (each exact in a double).
const std::vector<double>& doublesOf(const VrmlValue& v, std::vector<double>& scratch) {
    // Here scratch stays untouched and the result refers to v; otherwise scratch is overwritten
    // and the result refers to it.
    if (v.integers.empty()) return v.numbers;
    scratch.assign(v.integers.begin(), v.integers.end());
    return scratch;
}

// The count is settled before anything is returned, which is what lets callers use front() or
// fixed indices unchecked. With floats false, a hexadecimal number is let through.
const std::vector<double>& exactNumbers(const VrmlNode& node, std::string_view field, const VrmlValue& v, size_t count,
                                        std::string_view needs, std::vector<double>& scratch, bool floats = true) {
    if (!holdsOnlyNumbers(v) || v.numberCount() != count) wrongShape(node, field, v, needs);
    if (floats && !v.hexadecimal.empty()) hexadecimalFloat(v);
    return doublesOf(v, scratch);
}

}  // namespace

bool SfBool(const VrmlNode& node, std::string_view field, bool fallback) {
    const VrmlValue* v = node.field(field);
    if (!v) return fallback;
    if (v->bools.size() != 1 || v->hasNumbers() || !v->nodes.empty() || !v->strings.empty())
        wrongShape(node, field, *v, "TRUE or FALSE");
    return v->bools.front();
}

double SfFloat(const VrmlNode& node, std::string_view field, double fallback) {
    const VrmlValue* v = node.field(field);
    if (!v) return fallback;
    std::vector<double> scratch;
    // front() is copied out as a double before the local scratch goes away.
    return exactNumbers(node, field, *v, 1, "one number", scratch).front();
}

int32_t SfInt32(const VrmlNode& node, std::string_view field, int32_t fallback) {
    const VrmlValue* v = node.field(field);
    if (!v) return fallback;
    std::vector<double> scratch;
    double d = exactNumbers(node, field, *v, 1, "one integer", scratch, false).front();
    // 3.0 passes and 2.5 fails the floor test, as NaN does, being unequal to itself. 2147483648 is
    // whole but above INT32_MAX; the range must be tested before the cast, which is undefined
    // outside it.
    if (d != std::floor(d) || d < INT32_MIN || d > INT32_MAX) wrongShape(node, field, *v, "one integer");
    return static_cast<int32_t>(d);
}

TVec3 SfVec3(const VrmlNode& node, std::string_view field, const TVec3& fallback) {
    const VrmlValue* v = node.field(field);
    if (!v) return fallback;
    std::vector<double> scratch;
    const auto& n = exactNumbers(node, field, *v, 3, "three numbers", scratch);
    return {n[0], n[1], n[2]};
}

void SfRotation(const VrmlNode& node, std::string_view field, double out[4]) {
    const VrmlValue* v = node.field(field);
    if (!v) {
        // A zero angle about the z axis: no rotation.
        out[0] = 0, out[1] = 0, out[2] = 1, out[3] = 0;
        return;
    }
    std::vector<double> scratch;
    const auto& n = exactNumbers(node, field, *v, 4, "four numbers (an axis and an angle)", scratch);
    for (int i = 0; i < 4; ++i) out[i] = n[static_cast<size_t>(i)];
}

const VrmlNode* SfNode(const VrmlNode& node, std::string_view field) {
    const VrmlValue* v = node.field(field);
    if (!v) return nullptr;
    if (v->hasNumbers() || !v->strings.empty() || !v->bools.empty() || v->nodes.size() > 1)
        wrongShape(node, field, *v, "one node");
    // A value without nodes and a null entry both come back as nullptr, just as an absent field
    // does.
    return v->nodes.empty() ? nullptr : v->nodes.front().get();
}

// Order and repeated nodes are kept, but positions shift past a NULL: A, NULL, B gives A at 0 and
// B at 1.
std::vector<const VrmlNode*> MfNode(const VrmlNode& node, std::string_view field) {
    std::vector<const VrmlNode*> out;
    const VrmlValue* v = node.field(field);
    if (!v) return out;
    if (v->hasNumbers() || !v->strings.empty() || !v->bools.empty()) wrongShape(node, field, *v, "nodes");
    for (const VrmlNodePtr& n : v->nodes)
        if (n) out.push_back(n.get());
    return out;
}

std::span<const int32_t> MfInt32(const VrmlNode& node, std::string_view field, std::vector<int32_t>& scratch) {
    const VrmlValue* v = node.field(field);
    if (!v) return {};
    if (!holdsOnlyNumbers(*v)) wrongShape(node, field, *v, "integers");
    // An empty list also leaves here, as an empty span.
    if (v->numbers.empty()) return v->integers;
    scratch.clear();
    scratch.reserve(v->numbers.size());
    for (double d : v->numbers) {
        // Within range, an integer is the one value its truncation gives back
        // (NaN fails the range test).
        if (!(d >= INT32_MIN && d <= INT32_MAX)) wrongShape(node, field, *v, "integers");
        // 7.0 casts to 7 and compares equal; 7.5 also casts to 7 and is refused.
        if (static_cast<double>(static_cast<int32_t>(d)) != d) wrongShape(node, field, *v, "integers");
        scratch.push_back(static_cast<int32_t>(d));
    }
    return scratch;
}

std::vector<TVec3> MfVec3(const VrmlNode& node, std::string_view field) {
    std::vector<double> scratch;
    const std::vector<double>& n = MfNumbers(node, field, 3, scratch);
    std::vector<TVec3> out;
    out.reserve(n.size() / 3);
    // The count is a multiple of three by now, so six numbers give two vectors, from i = 0 and i =
    // 3, with none left over.
    for (size_t i = 0; i + 2 < n.size(); i += 3) out.push_back({n[i], n[i + 1], n[i + 2]});
    return out;
}

namespace {

// The value of a list field whose count must be a multiple of width, checked;
// nullptr when the node does not give the field.
const VrmlValue* numberList(const VrmlNode& node, std::string_view field, size_t width,
                            NumberKind kind = NumberKind::Floats) {
    const VrmlValue* v = node.field(field);
    // width must not be 0, as it divides here. Seven numbers in threes leave 1 and are refused; an
    // empty list leaves 0 and passes.
    if (v && (!holdsOnlyNumbers(*v) || v->numberCount() % width != 0))
        wrongShape(node, field, *v, width == 3 ? "numbers in threes" : "numbers in groups of " + std::to_string(width));
    if (v && kind == NumberKind::Floats && !v->hexadecimal.empty()) hexadecimalFloat(*v);
    return v;
}

}  // namespace

KeptNumbers MfKeptNumbers(const VrmlNode& node, std::string_view field, size_t width, NumberKind kind) {
    const VrmlValue* v = numberList(node, field, width, kind);
    // Both spans view the node's own lists, so nothing is copied.
    return v ? KeptNumbers{v->numbers, v->integers} : KeptNumbers{};
}

const std::vector<double>& MfNumbers(const VrmlNode& node, std::string_view field, size_t width,
                                     std::vector<double>& scratch) {
    const VrmlValue* v = numberList(node, field, width);
    // kNoNumbers lives as long as the program, so the reference stays valid when the field is
    // absent.
    return v ? doublesOf(*v, scratch) : kNoNumbers;
}

}  // namespace mesharo
