#include "vrml97/triangulate.h"

#include <cmath>

namespace mesharo {
namespace {

struct Point2 {
    double x, y;
};

// Twice the signed area of (a, b, c): positive when they turn counter-clockwise.
double turn(const Point2& a, const Point2& b, const Point2& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool insideOrOn(const Point2& p, const Point2& a, const Point2& b, const Point2& c) {
    return turn(a, b, p) >= 0 && turn(b, c, p) >= 0 && turn(c, a, p) >= 0;
}

bool samePlace(const Point2& p, const Point2& q) { return p.x == q.x && p.y == q.y; }

// The corners seen along the normal's largest axis, mirrored where needed so
// that the polygon runs counter-clockwise in the plane.
void project(std::span<const TVec3> corners, const TVec3& normal, std::vector<Point2>& out) {
    double ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
    out.clear();
    if (az >= ax && az >= ay) {
        double s = normal.z < 0 ? -1 : 1;
        for (const TVec3& p : corners) out.push_back({p.x * s, p.y});
    } else if (ax >= ay) {
        double s = normal.x < 0 ? -1 : 1;
        for (const TVec3& p : corners) out.push_back({p.y * s, p.z});
    } else {
        double s = normal.y < 0 ? -1 : 1;
        for (const TVec3& p : corners) out.push_back({p.z * s, p.x});
    }
}

void fan(std::span<const uint32_t> ring, std::vector<std::array<uint32_t, 3>>& out) {
    for (size_t i = 1; i + 1 < ring.size(); ++i) out.push_back({ring[0], ring[i], ring[i + 1]});
}

}  // namespace

TVec3 NewellNormal(std::span<const TVec3> corners) {
    TVec3 n;
    size_t count = corners.size();
    for (size_t i = 0; i < count; ++i) {
        const TVec3& a = corners[i];
        const TVec3& b = corners[(i + 1) % count];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

TVec3 Normalized(const TVec3& v) {
    double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (len == 0 || !std::isfinite(len)) return v;
    return {v.x / len, v.y / len, v.z / len};
}

void TriangulatePolygon(std::span<const TVec3> corners, std::vector<std::array<uint32_t, 3>>& out) {
    const size_t count = corners.size();
    if (count < 3) return;
    if (count == 3) {
        out.push_back({0, 1, 2});
        return;
    }
    // Scratch kept between calls: a big model has millions of polygons.
    thread_local std::vector<uint32_t> ring;
    thread_local std::vector<Point2> p;
    ring.resize(count);
    for (size_t i = 0; i < count; ++i) ring[i] = static_cast<uint32_t>(i);
    TVec3 normal = NewellNormal(corners);
    if (normal.x == 0 && normal.y == 0 && normal.z == 0) {
        fan(ring, out);
        return;
    }
    project(corners, normal, p);
    bool convex = true;
    for (size_t i = 0; i < count && convex; ++i) convex = turn(p[i], p[(i + 1) % count], p[(i + 2) % count]) >= 0;
    if (convex) {
        fan(ring, out);
        return;
    }

    // Ear clipping: cut off a corner whose triangle turns the polygon's way and
    // holds no other remaining corner, until three are left.
    size_t i = 0;
    size_t misses = 0;
    while (ring.size() > 3) {
        size_t m = ring.size();
        if (misses >= m) {
            fan(ring, out);  // no ear left: self-intersecting or degenerate
            return;
        }
        size_t ip = (i + m - 1) % m, in = (i + 1) % m;
        const Point2 &a = p[ring[ip]], &b = p[ring[i]], &c = p[ring[in]];
        bool ear = turn(a, b, c) > 0;
        for (size_t k = 0; ear && k < m; ++k) {
            if (k == ip || k == i || k == in) continue;
            const Point2& q = p[ring[k]];
            if (samePlace(q, a) || samePlace(q, b) || samePlace(q, c)) continue;
            if (insideOrOn(q, a, b, c)) ear = false;
        }
        if (ear) {
            out.push_back({ring[ip], ring[i], ring[in]});
            ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
            misses = 0;
            if (i >= ring.size()) i = 0;
        } else {
            ++misses;
            i = (i + 1) % m;
        }
    }
    out.push_back({ring[0], ring[1], ring[2]});
}

}  // namespace mesharo
