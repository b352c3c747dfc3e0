/*
 * Checks a model's own consistency and compares two models, answering with a text instead of an
 * assertion. Both walks go from the model's counts to its parts in order and stop at the first
 * problem, so the order of the checks decides which one is named. The counts are settled before
 * any part is indexed.
 */
#include "support/model_check.h"

#include <cstring>
#include <vector>

namespace mesharo::check {
namespace {

// Values uses ==, under which 0 equals -0 and a NaN differs even from itself; Bits compares the
// raw memory and reverses both. T must therefore have no padding, whose bytes would be compared
// too. The test for empty keeps memcmp away from the null pointer an empty vector may give.
template <class T>
bool same(const std::vector<T>& a, const std::vector<T>& b, Sameness sameness) {
    if (sameness == Sameness::Values) return a == b;
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

std::string partText(std::size_t index) { return "part " + std::to_string(index) + ": "; }

}  // namespace

std::string ModelFault(const TModel& model) {
    // A negative DetailCount turns into a huge size here, so it fails as a mismatch.
    if (model.Details.size() != static_cast<std::size_t>(model.DetailCount))
        return "DetailCount is " + std::to_string(model.DetailCount) + " but there are " +
               std::to_string(model.Details.size()) + " parts";
    // Both ends are allowed: 0, which an empty model needs, and DetailCount itself, one past the
    // last index.
    if (model.CurrentDetail < 0 || model.CurrentDetail > model.DetailCount)
        return "CurrentDetail " + std::to_string(model.CurrentDetail) + " is outside the parts";
    for (std::size_t i = 0; i < model.Details.size(); ++i) {
        const TDetail& part = model.Details[i];
        // A negative count becomes a size no vector has, so it is reported below like any other
        // mismatch.
        const auto n = static_cast<std::size_t>(part.TriangleCount);
        if (part.Normals.size() != n || part.VertexA.size() != n || part.VertexB.size() != n ||
            part.VertexC.size() != n)
            return partText(i) + std::to_string(part.TriangleCount) + " triangles but " +
                   std::to_string(part.Normals.size()) + " normals and " + std::to_string(part.VertexA.size()) + "/" +
                   std::to_string(part.VertexB.size()) + "/" + std::to_string(part.VertexC.size()) + " corners";
        if (part.Color < 0 || part.Color > 0xFFFFFF)
            return partText(i) + "colour " + std::to_string(part.Color) + " is not 24 bits";
    }
    return {};
}

std::string ModelDifference(const TModel& a, const TModel& b, Sameness sameness) {
    const bool bits = sameness == Sameness::Bits;
    // Equal sizes are also what lets the loop below use one index for both models.
    if (a.DetailCount != b.DetailCount || a.Details.size() != b.Details.size())
        return "part counts " + std::to_string(a.DetailCount) + " and " + std::to_string(b.DetailCount);
    if (bits && a.CurrentDetail != b.CurrentDetail)
        return "current parts " + std::to_string(a.CurrentDetail) + " and " + std::to_string(b.CurrentDetail);
    for (std::size_t i = 0; i < a.Details.size(); ++i) {
        const TDetail& x = a.Details[i];
        const TDetail& y = b.Details[i];
        // All comparisons are made first, then the first failing row is named. Rows with `!bits
        // ||` pass outright under Values, which leaves out the name and the counts of rows read.
        const struct {
            const char* field;
            bool equal;
        } fields[] = {
            {"DefName", x.DefName == y.DefName},
            {"Name", !bits || x.Name == y.Name},
            {"Color", x.Color == y.Color},
            {"PointCount", !bits || x.PointCount == y.PointCount},
            {"NormalCount", !bits || x.NormalCount == y.NormalCount},
            {"TriangleCount", x.TriangleCount == y.TriangleCount},
            {"Diffuse", same(x.Diffuse, y.Diffuse, sameness)},
            {"Specular", same(x.Specular, y.Specular, sameness)},
            {"Emission", same(x.Emission, y.Emission, sameness)},
            {"Ambient", same(x.Ambient, y.Ambient, sameness)},
            {"Shininess", same(x.Shininess, y.Shininess, sameness)},
            {"Transparency", same(x.Transparency, y.Transparency, sameness)},
            {"Normals", same(x.Normals, y.Normals, sameness)},
            {"VertexA", same(x.VertexA, y.VertexA, sameness)},
            {"VertexB", same(x.VertexB, y.VertexB, sameness)},
            {"VertexC", same(x.VertexC, y.VertexC, sameness)},
        };
        for (const auto& f : fields)
            if (!f.equal) return partText(i) + f.field + " differs";
    }
    return {};
}

}  // namespace mesharo::check
