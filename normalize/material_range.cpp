/*
 * Reads a material's fields and brings each number into [0, 1], leaving a note for each one it had
 * to change. ReadMaterial and ColourInRange both hand their values to a RangeCheck bound to the
 * node they come from, so clamping, wording and line numbers are the same for both.
 */
#include "normalize/material_range.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "normalize/layout_writer.h"
#include "normalize/vrml_fields.h"

namespace mesharo {
namespace {

// One kind for the whole file, whatever field comes first.
const std::string kOutOfRange = "values out of [0, 1]";

// Keeps references only, so the node and the diagnostics must outlive it.
class RangeCheck {
public:
    RangeCheck(const VrmlNode& node, Diagnostics& diag) : node_(node), diag_(diag) {}

    double operator()(double value, double fallback, std::string_view field) {
        // Both ends count as in range. NaN fails both comparisons and so goes on to the note
        // below.
        if (value >= 0 && value <= 1) return value;
        tell(value, field);
        // std::clamp would hand NaN back unchanged, so NaN is replaced first. Otherwise 1.5 gives
        // 1 and -0.2 gives 0.
        return std::isnan(value) ? fallback : std::clamp(value, 0.0, 1.0);
    }
    TVec3 operator()(const TVec3& value, const TVec3& fallback, std::string_view field) {
        RangeCheck& self = *this;
        // Each component is judged alone: (1.2, 0.5, -1) becomes (1, 0.5, 0) with two notes, x
        // before z.
        return {self(value.x, fallback.x, field), self(value.y, fallback.y, field), self(value.z, fallback.z, field)};
    }

private:
    [[gnu::cold]] void tell(double value, std::string_view field) {
        // Null when the node does not give the field; the note then carries the node's own line.
        const VrmlValue* given = node_.field(field);
        const std::string what = node_.type + " " + std::string(field) + " " +
                                 (std::isnan(value) ? "is not a number; it takes its default"
                                                    : ShortestNumber(value) + " is outside [0, 1]");
        diag_.note(kOutOfRange,
                   what + ": colours and material values out of their range [0, 1] are clamped into it",
                   given ? given->line : node_.line);
    }

    const VrmlNode& node_;
    Diagnostics& diag_;
};

}  // namespace

ShapeMaterial ReadMaterial(const VrmlNode& material, Diagnostics& diag) {
    ShapeMaterial m;
    // Stays at the defaults while m is overwritten, as the source of the replacement for a NaN.
    const ShapeMaterial standard;
    RangeCheck in_range(material, diag);
    m.diffuse = in_range(SfVec3(material, "diffuseColor", m.diffuse), standard.diffuse, "diffuseColor");
    m.specular = in_range(SfVec3(material, "specularColor", m.specular), standard.specular, "specularColor");
    m.emissive = in_range(SfVec3(material, "emissiveColor", m.emissive), standard.emissive, "emissiveColor");
    m.ambientIntensity = in_range(SfFloat(material, "ambientIntensity", m.ambientIntensity),
                                  standard.ambientIntensity, "ambientIntensity");
    m.shininess = in_range(SfFloat(material, "shininess", m.shininess), standard.shininess, "shininess");
    m.transparency =
        in_range(SfFloat(material, "transparency", m.transparency), standard.transparency, "transparency");
    return m;
}

// The caller chooses what replaces a NaN component. Notes carry the line of the node's "color"
// field, not that of the single colour.
TVec3 ColourInRange(const TVec3& colour, const TVec3& fallback, const VrmlNode& color_node, Diagnostics& diag) {
    return RangeCheck(color_node, diag)(colour, fallback, "color");
}

}  // namespace mesharo
