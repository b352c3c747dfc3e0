/*
 * Rewrites geometric primitives as IndexedFaceSet nodes. PrimitiveAsFaceSet picks a builder by
 * node type; the builder reads its fields, feeds points and faces to a FaceSetMaker and ends with
 * make(), which moves the collected lists out and so works once. PrimitiveTriangleCount works out
 * the number of triangles from the fields alone, without building anything, so its formulas have
 * to change together with the builders.
 */
#include "vrml97/primitives.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "model/detail.h"
#include "vrml97/triangulate.h"
#include "vrml97/vrml_fields.h"
#include "vrml97/vrml_lexer.h"

namespace mesharo {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

TVec3 sub(const TVec3& a, const TVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TVec3 add(const TVec3& a, const TVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TVec3 mul(const TVec3& a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double dot(const TVec3& a, const TVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
TVec3 cross(const TVec3& a, const TVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Exact, without a tolerance: a spine that bends ever so slightly still counts as having a plane
// of its own.
bool isZero(const TVec3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// sin and cos of slice i of kRoundSegments, exact on the axes.
void sliceAngle(int i, double& s, double& c) {
    int quarter = kRoundSegments / 4;
    // Slice kRoundSegments comes back to 0, so the closing edge that cone() asks for as i + 1 gets
    // the same numbers as the opening one.
    int k = i % kRoundSegments;
    if (k % quarter == 0) {
        // With 24 segments a quarter is 6, so k = 18 reads entry 3: sin -1 and cos 0, where
        // std::cos would leave a tiny remainder.
        static const double kSin[] = {0, 1, 0, -1}, kCos[] = {1, 0, -1, 0};
        s = kSin[k / quarter];
        c = kCos[k / quarter];
        return;
    }
    double a = kTwoPi * k / kRoundSegments;
    s = std::sin(a);
    c = std::cos(a);
}

// Collects points (each with its own normal, or none) and faces, then makes
// the IndexedFaceSet node of them.
class FaceSetMaker {
public:
    explicit FaceSetMaker(const VrmlNode& source) : source_(source) {}

    // Returns the index that face() expects. Three doubles make one point, so the first call gives
    // 3 / 3 - 1 = 0.
    int32_t point(const TVec3& p) {
        points_.insert(points_.end(), {p.x, p.y, p.z});
        return static_cast<int32_t>(points_.size() / 3 - 1);
    }
    // A builder has to stay with one of the two overloads. make() writes no normalIndex, so
    // coordIndex picks the normals too, and a point without a normal would shift all normals after
    // it.
    int32_t point(const TVec3& p, const TVec3& n) {
        normals_.insert(normals_.end(), {n.x, n.y, n.z});
        return point(p);
    }
    void face(std::initializer_list<int32_t> corners) { face(std::vector<int32_t>(corners)); }
    // The -1 ends a face in coordIndex, so a quad takes five entries.
    void face(const std::vector<int32_t>& corners) {
        for (int32_t c : corners) index_.push_back(c);
        index_.push_back(-1);
    }

    // Fields of the source to carry over as they are (ccw, solid, color...).
    void keep(std::string_view field) {
        // A field the source lacks adds nothing, which leaves the IndexedFaceSet default in force.
        for (const VrmlField& f : source_.fields)
            if (f.name == field) extra_.push_back(f);
    }
    void set(std::string name, bool value) {
        VrmlValue v;
        v.bools.push_back(value);
        extra_.push_back({std::move(name), std::move(v)});
    }

    VrmlNodePtr make() {
        auto coord = std::make_shared<VrmlNode>();
        coord->type = "Coordinate";
        coord->line = source_.line;
        coord->fields.push_back({"point", numbers(std::move(points_))});
        auto ifs = std::make_shared<VrmlNode>();
        ifs->type = "IndexedFaceSet";
        ifs->line = source_.line;
        // Line and DEF name come from the source, so that messages and shape names still lead to
        // the node the file holds.
        ifs->defName = source_.defName;
        ifs->fields.push_back({"coord", nodeValue(coord)});
        VrmlValue index;
        index.integers = std::move(index_);
        index.line = source_.line;
        ifs->fields.push_back({"coordIndex", std::move(index)});
        // Builders that give no normals get no Normal node. elevationGrid() counts on this, as it
        // may carry over the source's own normal field.
        if (!normals_.empty()) {
            auto normal = std::make_shared<VrmlNode>();
            normal->type = "Normal";
            normal->line = source_.line;
            normal->fields.push_back({"vector", numbers(std::move(normals_))});
            ifs->fields.push_back({"normal", nodeValue(normal)});
        }
        for (VrmlField& f : extra_) ifs->fields.push_back(std::move(f));
        return ifs;
    }

private:
    VrmlValue numbers(std::vector<double> n) const {
        VrmlValue v;
        v.numbers = std::move(n);
        v.line = source_.line;
        return v;
    }
    VrmlValue nodeValue(VrmlNodePtr node) const {
        VrmlValue v;
        v.nodes.push_back(std::move(node));
        v.line = source_.line;
        return v;
    }

    const VrmlNode& source_;
    std::vector<double> points_;
    std::vector<double> normals_;
    std::vector<int32_t> index_;
    std::vector<VrmlField> extra_;
};

VrmlNodePtr box(const VrmlNode& node) {
    TVec3 size = SfVec3(node, "size", {2, 2, 2});
    double x = size.x / 2, y = size.y / 2, z = size.z / 2;
    FaceSetMaker m(node);
    // Each side counter-clockwise seen from outside, with its own corners so
    // that every corner carries the side's normal.
    auto side = [&](const TVec3& n, std::initializer_list<TVec3> corners) {
        std::vector<int32_t> ids;
        for (const TVec3& c : corners) ids.push_back(m.point(c, n));
        m.face(ids);
    };
    // The winding, checked for size 2 2 2: the first two edges are (0, 0, -2) and (0, 2, 0), and
    // their cross product (4, 0, 0) points along the given normal.
    side({1, 0, 0}, {{x, -y, z}, {x, -y, -z}, {x, y, -z}, {x, y, z}});
    side({-1, 0, 0}, {{-x, -y, -z}, {-x, -y, z}, {-x, y, z}, {-x, y, -z}});
    side({0, 1, 0}, {{-x, y, z}, {x, y, z}, {x, y, -z}, {-x, y, -z}});
    side({0, -1, 0}, {{-x, -y, -z}, {x, -y, -z}, {x, -y, z}, {-x, -y, z}});
    side({0, 0, 1}, {{-x, -y, z}, {x, -y, z}, {x, y, z}, {-x, y, z}});
    side({0, 0, -1}, {{x, -y, -z}, {-x, -y, -z}, {-x, y, -z}, {x, y, -z}});
    return m.make();
}

// Each pole is one point shared by its whole fan, and the rings between do not repeat their first
// point. With 24 slices and 12 stacks there are 11 rings: 2 fans of 24 triangles and 10 bands of
// 24 quads, 528 triangles in all, which is the 2 * n * (n / 2 - 1) of PrimitiveTriangleCount.
VrmlNodePtr sphere(const VrmlNode& node) {
    double r = SfFloat(node, "radius", 1);
    const int slices = kRoundSegments, stacks = kRoundSegments / 2;
    FaceSetMaker m(node);
    int32_t north = m.point({0, r, 0}, {0, 1, 0});
    std::vector<std::vector<int32_t>> rings;
    for (int k = 1; k < stacks; ++k) {
        // Latitude k: sin and cos of k half-turns / stacks, exact at the equator.
        double s, c;
        sliceAngle(k, s, c);  // k of kRoundSegments slices is k * 2pi / 24 = k * pi / 12
        std::vector<int32_t> ring;
        for (int i = 0; i < slices; ++i) {
            double si, ci;
            sliceAngle(i, si, ci);
            // The unit direction from the centre is the normal as it stands and, times r, the
            // point.
            TVec3 n{s * si, c, s * ci};
            ring.push_back(m.point(mul(n, r), n));
        }
        rings.push_back(std::move(ring));
    }
    int32_t south = m.point({0, -r, 0}, {0, -1, 0});
    const auto around = static_cast<size_t>(slices);
    for (size_t i = 0; i < around; ++i) {
        // Wraps the last slice round to the first, which closes the ball without a second seam of
        // points.
        size_t j = (i + 1) % around;
        m.face({north, rings.front()[i], rings.front()[j]});
        for (size_t k = 0; k + 1 < rings.size(); ++k)
            m.face({rings[k][i], rings[k + 1][i], rings[k + 1][j], rings[k][j]});
        m.face({rings.back()[i], south, rings.back()[j]});
    }
    return m.make();
}

// The flat disc of a Cylinder or Cone at height y: counter-clockwise seen
// from above for the top, from below for the bottom.
void disc(FaceSetMaker& m, double radius, double y, bool top) {
    std::vector<int32_t> ids;
    for (int i = 0; i < kRoundSegments; ++i) {
        // Taking the slices backwards turns the winding round for the lower side. The outer modulo
        // is for i = 0, where 24 - 0 has to become slice 0.
        int k = top ? i : (kRoundSegments - i) % kRoundSegments;
        double s, c;
        sliceAngle(k, s, c);
        // The rim gets points of its own: those of the side lie at the same places but carry
        // outward normals, and sharing them would lose the flat shading of the disc.
        ids.push_back(m.point({radius * s, y, radius * c}, {0, top ? 1.0 : -1.0, 0}));
    }
    m.face(ids);
}

VrmlNodePtr cylinder(const VrmlNode& node) {
    // Here h is half the height, whereas cone() keeps the full height in its h and halves it at
    // each use.
    double r = SfFloat(node, "radius", 1), h = SfFloat(node, "height", 2) / 2;
    FaceSetMaker m(node);
    if (SfBool(node, "side", true)) {
        std::vector<int32_t> top, bottom;
        for (int i = 0; i < kRoundSegments; ++i) {
            double s, c;
            sliceAngle(i, s, c);
            top.push_back(m.point({r * s, h, r * c}, {s, 0, c}));
            bottom.push_back(m.point({r * s, -h, r * c}, {s, 0, c}));
        }
        const auto around = static_cast<size_t>(kRoundSegments);
        for (size_t i = 0; i < around; ++i) {
            size_t j = (i + 1) % around;
            m.face({top[i], bottom[i], bottom[j], top[j]});
        }
    }
    if (SfBool(node, "top", true)) disc(m, r, h, true);
    if (SfBool(node, "bottom", true)) disc(m, r, -h, false);
    return m.make();
}

VrmlNodePtr cone(const VrmlNode& node) {
    double r = SfFloat(node, "bottomRadius", 1), h = SfFloat(node, "height", 2);
    FaceSetMaker m(node);
    if (SfBool(node, "side", true)) {
        for (int i = 0; i < kRoundSegments; ++i) {
            double s0, c0, s1, c1;
            sliceAngle(i, s0, c0);
            sliceAngle(i + 1, s1, c1);
            // The slope's normal at each edge, and half-way for the apex.
            double a = kTwoPi * (i + 0.5) / kRoundSegments;
            // Down an edge the slope runs along (r, -h) in radius and height, and (h, r) is at
            // right angles to it because r * h - h * r = 0. For r = 1 and h = 2 that is (2, 1)
            // before normalising.
            TVec3 n0 = Normalized({h * s0, r, h * c0}), n1 = Normalized({h * s1, r, h * c1});
            TVec3 na = Normalized({h * std::sin(a), r, h * std::cos(a)});
            // Each slice has an apex point of its own, since one point can carry only one normal
            // and the slices face different ways.
            int32_t apex = m.point({0, h / 2, 0}, na);
            m.face({apex, m.point({r * s0, -h / 2, r * c0}, n0), m.point({r * s1, -h / 2, r * c1}, n1)});
        }
    }
    if (SfBool(node, "bottom", true)) disc(m, r, -h / 2, false);
    return m.make();
}

VrmlNodePtr elevationGrid(const VrmlNode& node) {
    // Missing dimensions count as 0, and a grid less than 2 points wide or deep gives a node
    // without faces; its heights are then not checked.
    int32_t nx = SfInt32(node, "xDimension", 0), nz = SfInt32(node, "zDimension", 0);
    double dx = SfFloat(node, "xSpacing", 1), dz = SfFloat(node, "zSpacing", 1);
    std::vector<double> scratch;
    const std::vector<double>& height = MfNumbers(node, "height", 1, scratch);
    FaceSetMaker m(node);
    if (nx >= 2 && nz >= 2) {
        // Widened before multiplying: 70000 by 70000 does not fit in 32 bits, and the comparison
        // with the heights needs the true count.
        size_t count = static_cast<size_t>(nx) * static_cast<size_t>(nz);
        if (height.size() < count)
            throw VrmlError("the ElevationGrid has " + std::to_string(height.size()) + " heights for a grid of " +
                                std::to_string(count) + " points",
                            node.line);
        // Point (i, j) is number i + j * nx, as the grid's per-vertex normals
        // and colours count; quad (i, j) is face i + j * (nx - 1), as their
        // per-quad ones do.
        for (int32_t j = 0; j < nz; ++j)
            for (int32_t i = 0; i < nx; ++i) m.point({i * dx, height[static_cast<size_t>(i + j * nx)], j * dz});
        // For nx = 3, quad (1, 0) has the corners 1, 4, 5, 2. Going along +z first and then along
        // +x makes it counter-clockwise seen from +y.
        for (int32_t j = 0; j + 1 < nz; ++j)
            for (int32_t i = 0; i + 1 < nx; ++i)
                m.face({i + j * nx, i + (j + 1) * nx, i + 1 + (j + 1) * nx, i + 1 + j * nx});
    }
    for (std::string_view f : {"ccw", "solid", "normal", "normalPerVertex", "color", "colorPerVertex"}) m.keep(f);
    return m.make();
}

// r points at four doubles, the axis and then the angle in radians. The axis may have any length,
// and with a zero axis or angle v comes back unchanged.
TVec3 rotate(const TVec3& v, const double* r) {
    TVec3 axis = Normalized({r[0], r[1], r[2]});
    if (isZero(axis) || r[3] == 0) return v;
    double c = std::cos(r[3]), s = std::sin(r[3]);
    // Rodrigues: v cos + (k x v) sin + k (k . v)(1 - cos)
    return add(add(mul(v, c), mul(cross(axis, v), s)), mul(axis, dot(axis, v) * (1 - c)));
}

// Sweeps the cross-section along the spine in three steps: a plane for each spine point, a ring of
// points in each plane, then the quads between neighbouring rings and the caps.
VrmlNodePtr extrusion(const VrmlNode& node) {
    static const std::vector<double> kSquare = {1, 1, 1, -1, -1, -1, -1, 1, 1, 1};
    static const std::vector<double> kSpine = {0, 0, 0, 0, 1, 0};
    static const std::vector<double> kNoScale = {1, 1};
    static const std::vector<double> kNoTurn = {0, 0, 1, 0};
    auto orDefault = [&](std::string_view field, size_t width, const std::vector<double>& fallback,
                         std::vector<double>& scratch) -> const std::vector<double>& {
        return node.field(field) ? MfNumbers(node, field, width, scratch) : fallback;
    };
    // Each list has its own scratch because all four references stay in use until the last ring is
    // made.
    std::vector<double> scratch[4];
    const std::vector<double>& section = orDefault("crossSection", 2, kSquare, scratch[0]);
    const std::vector<double>& spine_n = orDefault("spine", 3, kSpine, scratch[1]);
    const std::vector<double>& scale = orDefault("scale", 2, kNoScale, scratch[2]);
    const std::vector<double>& orientation = orDefault("orientation", 4, kNoTurn, scratch[3]);

    FaceSetMaker m(node);
    m.keep("ccw");
    m.keep("solid");
    const size_t ns = spine_n.size() / 3, nc = section.size() / 2;
    // Too little to sweep gives a node without faces rather than an error.
    if (ns < 2 || nc < 2 || scale.empty() || orientation.empty()) return m.make();
    std::vector<TVec3> spine;
    for (size_t i = 0; i < ns; ++i) spine.push_back({spine_n[3 * i], spine_n[3 * i + 1], spine_n[3 * i + 2]});
    const bool closed = spine.front() == spine.back();

    // The spine-aligned cross-section plane of every spine point: its y axis
    // along the spine, its z axis across the bend.
    std::vector<TVec3> ys(ns), zs(ns);
    for (size_t i = 0; i < ns; ++i) {
        // In a closed spine the last point repeats the first, so spine[ns - 2] is the real
        // neighbour before it. Both ends get the same tangent, which lets the first and last
        // planes agree.
        if (i == 0)
            ys[i] = closed ? sub(spine[1], spine[ns - 2]) : sub(spine[1], spine[0]);
        else if (i == ns - 1)
            ys[i] = closed ? sub(spine[1], spine[ns - 2]) : sub(spine[i], spine[i - 1]);
        else
            ys[i] = sub(spine[i + 1], spine[i - 1]);
        // The edges to the next and the previous point span the bend, and their cross product
        // stands across it. The spine (0,0,0), (0,1,0), (1,1,0) gives (1,0,0) x (0,-1,0) =
        // (0,0,-1) at its middle point. Three points in line give zero, which the steps below fill
        // in.
        if ((i == 0 || i == ns - 1) && closed && ns > 2)
            zs[i] = cross(sub(spine[1], spine[0]), sub(spine[ns - 2], spine[0]));
        else if (i > 0 && i < ns - 1)
            zs[i] = cross(sub(spine[i + 1], spine[i]), sub(spine[i - 1], spine[i]));
    }
    // The ends of an open spine have no bend of their own and borrow their neighbour's plane.
    if (!closed && ns > 2) {
        zs[0] = zs[1];
        zs[ns - 1] = zs[ns - 2];
    }
    bool any_z = false;
    for (size_t i = 0; i < ns; ++i) {
        if (isZero(zs[i]) && i > 0) zs[i] = zs[i - 1];  // a straight stretch keeps the plane it had
        // Where the bend changes side the cross product flips, which would twist the tube by half
        // a turn. Going upwards matters, since zs[i - 1] must already be filled and turned.
        if (i > 0 && dot(zs[i], zs[i - 1]) < 0) zs[i] = mul(zs[i], -1);
        any_z = any_z || !isZero(zs[i]);
    }
    if (!any_z) {
        // A straight spine: the plane is y = 0 turned from +y onto the spine.
        TVec3 dir = Normalized(sub(spine.back(), spine.front()));
        // A straight spine that returns to its start has no direction from end to end, so the
        // first edge with a length gives it.
        for (size_t i = 0; i + 1 < ns && isZero(dir); ++i) dir = Normalized(sub(spine[i + 1], spine[i]));
        if (isZero(dir)) dir = {0, 1, 0};
        TVec3 axis = cross({0, 1, 0}, dir);
        // Rounding can leave dir.y a little beyond 1, for which acos would return NaN.
        double angle = std::acos(std::fmax(-1.0, std::fmin(1.0, dir.y)));
        double turn[4] = {axis.x, axis.y, axis.z, angle};
        // No axis comes out when dir lies along the y axis. Upwards needs no turn; downwards takes
        // half a turn about x.
        if (isZero(axis)) turn[0] = 1, turn[1] = 0, turn[2] = 0, turn[3] = dir.y < 0 ? std::numbers::pi : 0;
        for (size_t i = 0; i < ns; ++i) {
            ys[i] = rotate({0, 1, 0}, turn);
            zs[i] = rotate({0, 0, 1}, turn);
        }
    } else {
        // A leading straight stretch takes the first plane met after it.
        size_t first = 0;
        while (isZero(zs[first])) ++first;
        // Some plane is non-zero here, so the search above ends. The loop before has carried
        // planes forwards, which leaves only the entries ahead of the first one empty.
        for (size_t i = 0; i < first; ++i) zs[i] = zs[first];
    }

    std::vector<std::vector<int32_t>> rings(ns);
    for (size_t i = 0; i < ns; ++i) {
        TVec3 y = Normalized(ys[i]);
        // The tangent is zero where the points on both sides coincide, as in a spine that doubles
        // back on itself.
        if (isZero(y)) y = i > 0 ? Normalized(ys[i - 1]) : TVec3{0, 1, 0};
        TVec3 z = Normalized(zs[i]);
        TVec3 x = Normalized(cross(y, z));
        // z is made anew because a borrowed plane need not be at right angles to this tangent;
        // afterwards x, y and z are at right angles to each other.
        z = cross(x, y);
        // Takes entry 0 where the list has no entry i, so a single scale or orientation serves the
        // whole spine.
        size_t si = scale.size() / 2 > i ? i : 0, oi = orientation.size() / 4 > i ? i : 0;
        const double* turn = &orientation[4 * oi];
        for (size_t j = 0; j < nc; ++j) {
            // Scale comes first, then the turn, both in the local plane. The turn can tilt the
            // section out of that plane, which is why local.y is used below.
            TVec3 local = rotate({section[2 * j] * scale[2 * si], 0, section[2 * j + 1] * scale[2 * si + 1]}, turn);
            rings[i].push_back(m.point(add(spine[i], add(add(mul(x, local.x), mul(y, local.y)), mul(z, local.z)))));
        }
    }
    // The section is not wrapped round: nc points give nc - 1 quads, and a closed section repeats
    // its first point. With all defaults the first quad is (1,0,1), (1,0,-1), (1,1,-1), (1,1,1),
    // counter-clockwise seen from +x.
    for (size_t i = 0; i + 1 < ns; ++i)
        for (size_t j = 0; j + 1 < nc; ++j)
            m.face({rings[i][j], rings[i][j + 1], rings[i + 1][j + 1], rings[i + 1][j]});
    // Caps: the cross-section without its closing repeat; the begin cap faces
    // back along the spine, the end cap forward.
    size_t cap = nc;
    if (nc > 2 && section[0] == section[2 * (nc - 1)] && section[1] == section[2 * (nc - 1) + 1]) --cap;
    if (cap >= 3) {
        if (SfBool(node, "beginCap", true)) {
            std::vector<int32_t> ids;
            // In its own order the default section is counter-clockwise seen from the far end of
            // the spine, so the begin cap runs backwards: 3, 2, 1, 0. The decrement sits in the
            // test because an unsigned j cannot go below 0.
            for (size_t j = cap; j-- > 0;) ids.push_back(rings.front()[j]);
            m.face(ids);
        }
        if (SfBool(node, "endCap", true))
            m.face(std::vector<int32_t>(rings.back().begin(), rings.back().begin() + static_cast<std::ptrdiff_t>(cap)));
    }
    return m.make();
}

}  // namespace

bool IsPrimitiveType(std::string_view type) {
    return type == "Box" || type == "Sphere" || type == "Cone" || type == "Cylinder" || type == "ElevationGrid" ||
           type == "Extrusion";
}

// Counts in double, so that the product of two large grid dimensions cannot overflow an integer.
double PrimitiveTriangleCount(const VrmlNode& node) {
    constexpr double n = kRoundSegments;
    auto has = [&](std::string_view part) { return SfBool(node, part, true) ? 1.0 : 0.0; };
    if (node.type == "Box") return 12;
    if (node.type == "Sphere") return 2 * n * (n / 2 - 1);
    if (node.type == "Cone") return has("side") * n + has("bottom") * (n - 2);
    // A full cylinder has 24 quads and two discs of 22 triangles: 48 + 44 = 92.
    if (node.type == "Cylinder") return has("side") * 2 * n + (has("top") + has("bottom")) * (n - 2);
    if (node.type == "ElevationGrid") {
        const double nx = SfInt32(node, "xDimension", 0), nz = SfInt32(node, "zDimension", 0);
        return nx >= 2 && nz >= 2 ? 2 * (nx - 1) * (nz - 1) : 0;
    }
    // Extrusion: two triangles for each quad between neighbouring spine
    // points and cross-section points, and a fan for each cap.
    // The caps leave out a closing repeat of the first cross-section point.
    const double spine = node.field("spine") ? static_cast<double>(MfKeptNumbers(node, "spine", 3).size() / 3) : 2;
    std::vector<double> scratch;
    const std::vector<double>& section_n = MfNumbers(node, "crossSection", 2, scratch);
    // An absent crossSection stands for the five points of kSquare in extrusion(), the last of
    // which repeats the first.
    const size_t nc = node.field("crossSection") ? section_n.size() / 2 : 5;
    const bool closed = node.field("crossSection")
                            ? nc > 2 && section_n[0] == section_n[2 * (nc - 1)] && section_n[1] == section_n[2 * nc - 1]
                            : true;
    if (spine < 2 || nc < 2) return 0;
    const double cap = static_cast<double>(closed ? nc - 1 : nc);
    const double caps = cap >= 3 ? (has("beginCap") + has("endCap")) * (cap - 2) : 0;
    // With all defaults this is 2 * 1 * 4 for the sides and 2 * 2 for the caps, 12 triangles like
    // a Box.
    return 2 * (spine - 1) * static_cast<double>(nc - 1) + caps;
}

VrmlNodePtr PrimitiveAsFaceSet(const VrmlNode& node) {
    if (node.type == "Box") return box(node);
    if (node.type == "Sphere") return sphere(node);
    if (node.type == "Cone") return cone(node);
    if (node.type == "Cylinder") return cylinder(node);
    if (node.type == "ElevationGrid") return elevationGrid(node);
    // Any type not named above is built as an Extrusion, so callers ask IsPrimitiveType first.
    return extrusion(node);
}

}  // namespace mesharo
