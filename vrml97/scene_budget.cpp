/*
 * Adds up what a scene would give when drawn and refuses one that passes a limit. The totals are
 * saved when a node is entered, and their growth is stored as that node's cost when it is left, so
 * meeting the node again adds the stored cost without entering it. The saved totals form a stack:
 * each countedBefore that returns false needs its done, innermost node first. Passing a limit only
 * records the line; check does the throwing.
 */
#include "vrml97/scene_budget.h"

#include <charconv>
#include <cmath>

#include "vrml97/vrml_lexer.h"

namespace mesharo {

bool SceneCounter::countedBefore(const VrmlNode& node) {
    auto found = counted_.find(&node);
    if (found != counted_.end()) {
        add(found->second, node.line);
        return true;
    }
    // Saved before the node's own visit is added, so the cost that done stores includes that visit
    // and a reused node pays for it again.
    starts_.push_back(total_);
    add({0, 0, 1}, node.line);
    return false;
}

void SceneCounter::done(const VrmlNode& node) {
    // A reference into the stack, so the difference has to be taken before pop_back ends its life.
    const SceneCount& start = starts_.back();
    counted_.emplace(&node, SceneCount{total_.shapes - start.shapes, total_.triangles - start.triangles,
                                       total_.visits - start.visits, total_.points - start.points});
    starts_.pop_back();
}

void SceneCounter::shape(double triangles, double points, int line) { add({1, triangles, 0, points}, line); }

void SceneCounter::add(const SceneCount& count, int line) {
    total_.shapes += count.shapes;
    total_.triangles += count.triangles;
    total_.visits += count.visits;
    total_.points += count.points;
    if (crossedAt_ < 0 && over()) crossedAt_ = line;
}

// A total equal to its limit still passes.
bool SceneCounter::over() const {
    return total_.triangles > static_cast<double>(limits_.maxTriangles) ||
           total_.shapes > static_cast<double>(limits_.maxShapes()) ||
           total_.visits > static_cast<double>(limits_.maxVisits()) ||
           total_.points > static_cast<double>(limits_.maxPoints());
}

void SceneCounter::check() const {
    if (!over()) return;
    const std::string expands = "the scene expands to " + CountText(total_.shapes) +
                                (total_.shapes == 1 ? " shape and " : " shapes and ") + CountText(total_.triangles) +
                                " triangles";
    if (total_.triangles > static_cast<double>(limits_.maxTriangles))
        throw VrmlError(expands + "; the limit is " + std::to_string(limits_.maxTriangles) +
                            " triangles (--max-triangles N raises it)",
                        crossedAt_);
    if (total_.shapes > static_cast<double>(limits_.maxShapes()))
        throw VrmlError(expands + "; the limit is " + std::to_string(limits_.maxShapes()) + " shapes, one for every " +
                            std::to_string(kTrianglesPerShape) + " triangles of the triangle limit " +
                            "(--max-triangles N raises it)",
                        crossedAt_);
    if (total_.points > static_cast<double>(limits_.maxPoints()))
        throw VrmlError("the shapes of the scene are drawn from " + CountText(total_.points) +
                            " points in all; the limit is " + std::to_string(limits_.maxPoints()) + ", " +
                            std::to_string(kPointsPerTriangle) +
                            " for every triangle of the triangle limit (--max-triangles N raises it)",
                        crossedAt_);
    // The tests above have ruled out triangles, shapes and points, so visits are what went past
    // the limit.
    throw VrmlError("the scene nests or reuses its nodes too deeply to be drawn", crossedAt_);
}

std::string CountText(double count) {
    char text[32];
    if (count < 1e9) {
        auto end = std::to_chars(text, text + sizeof text, static_cast<long long>(count)).ptr;
        return std::string(text, end);
    }
    // "1.1e+09" as to_chars writes it, without the sign and the leading zero.
    auto end = std::to_chars(text, text + sizeof text, count, std::chars_format::scientific, 1).ptr;
    std::string s(text, end);
    // For "1.1e+09", e is 3 and digits moves from 4 past the sign to 5 and past the zero to 6,
    // which leaves "1.1e" and "9". The last digit is kept even if it is a zero.
    const size_t e = s.find('e');
    size_t digits = e + 1;
    if (digits < s.size() && s[digits] == '+') ++digits;
    while (digits + 1 < s.size() && s[digits] == '0') ++digits;
    return s.substr(0, e + 1) + s.substr(digits);
}

}  // namespace mesharo
