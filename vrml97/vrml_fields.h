#pragma once
// Typed reading of the fields the walk understands. The parser keeps values by
// their syntax; these check that a value has the shape its field needs and
// throw VrmlError naming the field, the node and the line when it has not.
// A field the node does not give yields the VRML97 default passed in.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "model/detail.h"
#include "vrml97/vrml_lexer.h"
#include "vrml97/vrml_nodes.h"

namespace mesharo {

bool SfBool(const VrmlNode& node, std::string_view field, bool fallback);
double SfFloat(const VrmlNode& node, std::string_view field, double fallback);
int32_t SfInt32(const VrmlNode& node, std::string_view field, int32_t fallback);
TVec3 SfVec3(const VrmlNode& node, std::string_view field, const TVec3& fallback);
// Axis x, y, z and angle.
void SfRotation(const VrmlNode& node, std::string_view field, double out[4]);
// The node of an SFNode field; nullptr when absent or NULL.
const VrmlNode* SfNode(const VrmlNode& node, std::string_view field);
// The nodes of an MFNode field (NULL entries left out).
std::vector<const VrmlNode*> MfNode(const VrmlNode& node, std::string_view field);
// The entries of an MFInt32 field, each checked to be a 32-bit integer. Index
// lists are the longest lists of a file: one the parser kept as integers is
// handed out in place, as a copy costs fresh memory; one kept as doubles is
// checked and converted into `scratch`.
std::span<const int32_t> MfInt32(const VrmlNode& node, std::string_view field, std::vector<int32_t>& scratch);
std::vector<TVec3> MfVec3(const VrmlNode& node, std::string_view field);
// Numbers of a field whose count must be a multiple of width (MFVec2f,
// MFColor...): in place, or converted into `scratch` from the integers the
// parser kept. These and the single-value readers of floats above refuse a
// value with a number written in hexadecimal ("'0x1F' is not a number"):
// VRML97 has it for integers only, and a float field that took it would
// hand on a value its own text never meant.
const std::vector<double>& MfNumbers(const VrmlNode& node, std::string_view field, size_t width,
                                     std::vector<double>& scratch);

// The numbers of such a field as the parser kept them, unconverted: one of
// the two lists is empty. An index list (Integers) may be hexadecimal.
struct KeptNumbers {
    std::span<const double> numbers;
    std::span<const int32_t> integers;
    size_t size() const { return numbers.size() + integers.size(); }
};
enum class NumberKind { Floats, Integers };
KeptNumbers MfKeptNumbers(const VrmlNode& node, std::string_view field, size_t width,
                          NumberKind kind = NumberKind::Floats);

}  // namespace mesharo
