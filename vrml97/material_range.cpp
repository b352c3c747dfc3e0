/*
 * Brings the values of Material and Color nodes into [0, 1], with one short-lived RangeCheck for
 * each node. Its call operators hand back the corrected value at once and only record what was
 * wrong. finish() then turns the records into notes, so it has to come after the last value;
 * without it the corrections would go untold.
 */
#include "vrml97/material_range.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "vrml97/layout_writer.h"
#include "vrml97/vrml_fields.h"

namespace mesharo {
namespace {

// One kind for the whole file, told in the words of its first case.
const std::string kOutOfRange = "values out of [0, 1]";

// Clamps the values of one node; finish() then tells the fields that were
// out of range in the order the file gives them, so that the warning names
// the file's first.
class RangeCheck {
public:
    RangeCheck(const VrmlNode& node, Diagnostics& diag) : node_(node), diag_(diag) {}

    // The outer loop follows the node's fields, so a file that writes transparency before
    // diffuseColor has transparency told first, although ReadMaterial checks it last.
    void finish() {
        for (const VrmlField& f : node_.fields)
            for (const Wrong& w : wrong_)
                if (w.field == f.name) tell(w, f.value().line);
    }

    double operator()(double value, double fallback, std::string_view field) {
        if (inRange(value)) return value;
        wrong_.push_back({field, value});
        return into(value, fallback);
    }
    // Leaves at most one record for each colour, holding its first wrong part: {2, -1, 0.5} is
    // recorded as 2 and comes back as {1, 0, 0.5}.
    TVec3 operator()(const TVec3& value, const TVec3& fallback, std::string_view field) {
        if (inRange(value.x) && inRange(value.y) && inRange(value.z)) return value;
        const double first_wrong = !inRange(value.x) ? value.x : !inRange(value.y) ? value.y : value.z;
        wrong_.push_back({field, first_wrong});
        return {into(value.x, fallback.x), into(value.y, fallback.y), into(value.z, fallback.z)};
    }

private:
    struct Wrong {
        // A view, not a copy: the callers pass string literals, which outlive the checker.
        std::string_view field;
        double value;
    };

    static bool inRange(double v) { return v >= 0 && v <= 1; }  // false for NaN
    // NaN is sorted out first because the comparisons in std::clamp are false for it and would not
    // bring it into the range. Infinities clamp to 0 or 1.
    static double into(double v, double fallback) { return std::isnan(v) ? fallback : std::clamp(v, 0.0, 1.0); }

    [[gnu::cold]] void tell(const Wrong& w, int line) {
        const std::string what = node_.type + " " + std::string(w.field) + " " +
                                 (std::isnan(w.value) ? "is not a number and takes its default"
                                                      : ShortestNumber(w.value) + " is outside [0, 1]");
        diag_.note(kOutOfRange, what + "; colours and material values out of their range [0, 1] are clamped into it",
                   line);
    }

    const VrmlNode& node_;
    Diagnostics& diag_;
    std::vector<Wrong> wrong_;
};

}  // namespace

ShapeMaterial ReadMaterial(const VrmlNode& material, Diagnostics& diag) {
    ShapeMaterial m;
    const ShapeMaterial standard;
    RangeCheck in_range(material, diag);
    // The default serves twice, for a field the node lacks and for a NaN part.
    m.diffuse = in_range(SfVec3(material, "diffuseColor", m.diffuse), standard.diffuse, "diffuseColor");
    m.specular = in_range(SfVec3(material, "specularColor", m.specular), standard.specular, "specularColor");
    m.emissive = in_range(SfVec3(material, "emissiveColor", m.emissive), standard.emissive, "emissiveColor");
    m.ambientIntensity = in_range(SfFloat(material, "ambientIntensity", m.ambientIntensity), standard.ambientIntensity,
                                  "ambientIntensity");
    m.shininess = in_range(SfFloat(material, "shininess", m.shininess), standard.shininess, "shininess");
    m.transparency = in_range(SfFloat(material, "transparency", m.transparency), standard.transparency, "transparency");
    in_range.finish();
    return m;
}

TVec3 ColourInRange(const TVec3& colour, const TVec3& fallback, const VrmlNode& color_node, Diagnostics& diag) {
    RangeCheck in_range(color_node, diag);
    const TVec3 kept = in_range(colour, fallback, "color");
    in_range.finish();
    return kept;
}

}  // namespace mesharo
