#pragma once
// Typed reading of the fields the walk understands. The parser keeps values by
// their syntax; these check that a value has the shape its field needs and
// throw VrmlError naming the field, the node and the line when it has not.
// A field the node does not give yields the VRML97 default passed in.

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/detail.h"
#include "normalize/vrml_lexer.h"
#include "normalize/vrml_nodes.h"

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
// The numbers of an MFInt32 field, each checked to be a 32-bit integer, so
// that a cast reads each one exactly. Handed out in place: index lists are the
// longest lists of a file, and a copy of them costs fresh memory.
const std::vector<double>& MfInt32Numbers(const VrmlNode& node, std::string_view field);
std::vector<TVec3> MfVec3(const VrmlNode& node, std::string_view field);
// Numbers of a field whose count must be a multiple of width (MFVec2f, MFColor...).
const std::vector<double>& MfNumbers(const VrmlNode& node, std::string_view field, size_t width);

}  // namespace mesharo
