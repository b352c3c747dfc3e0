#pragma once
// What the walk makes of one drawn shape: its material and its triangles in
// the file's world coordinates, ready for the layout writer.

#include <string>
#include <vector>

#include "model/detail.h"

namespace mesharo {

// The six fields of a VRML97 Material; the defaults are the standard's.
struct ShapeMaterial {
    TVec3 diffuse{0.8, 0.8, 0.8};
    TVec3 specular{0, 0, 0};
    TVec3 emissive{0, 0, 0};
    double ambientIntensity = 0.2;
    double shininess = 0.2;
    double transparency = 0;
    friend bool operator==(const ShapeMaterial&, const ShapeMaterial&) = default;
};

struct MeshShape {
    ShapeMaterial material;
    std::string appearanceName;  // DEF name of the shape's Appearance node, empty if none
    std::string name;            // the DEF name that best names the shape, empty if none
    int line = 0;                // where the Shape starts in the file
    bool solid = true;           // false: both sides are to be drawn
    // Corners: a point and the normal that goes with it. A triangle's normal is
    // the normal of its first corner.
    std::vector<TVec3> points;
    std::vector<TVec3> normals;
    std::vector<TIndex3> triangles;
};

}  // namespace mesharo
