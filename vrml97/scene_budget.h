#pragma once
// How big a scene may grow once its DEF/USE and PROTO instances are drawn,
// and the count that checks it before anything is built. A file of a few
// kilobytes can reuse a group of two in a group of two, 25 levels deep: 33
// million shapes. The count walks each node once and adds what a reused node
// gave the first time, so such a file is refused at once, in a few hundred
// bytes of memory, instead of after minutes and gigabytes.

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "vrml97/vrml_nodes.h"

namespace mesharo {

// No model people open comes near: the largest real ones have a few million
// triangles. The converter (--max-triangles) and the window start from this
// same value. A general file peaks at up to about 270 bytes a triangle (its
// shapes, then the model made of them), so that under this default and the
// numbers limit below every file read stays below 2 GB (README, "Models from
// other exporters").
inline constexpr int64_t kDefaultMaxTriangles = 6'000'000;

// What a parsed file holds until it is drawn: its numbers (8 bytes each as
// doubles, 4 as the integers of index lists), and its nodes, fields, strings
// and node lists. All of it is counted in numbers, as it is parsed: a node as
// kNodeNumbers, a field as kFieldNumbers, a string as kStringNumbers and one
// more for each 8 of its bytes, an entry of a node list as kEntryNumbers.
// A file, with every file it inlines, may hold this many for each triangle of
// the triangle limit: a mesh needs about 5 (4 indices and a share of its
// points), one with normal indices 10, and a file of many small shapes
// about 400 for each (its nodes and fields, which is what they take: a
// shape of one triangle holds about 3 KB once parsed). A few kilobytes of
// gzip unpack to a gigabyte of text, which would be several gigabytes of
// numbers.
inline constexpr int64_t kNumbersPerTriangle = 14;
inline constexpr int64_t kNodeNumbers = 24;
inline constexpr int64_t kFieldNumbers = 36;
inline constexpr int64_t kStringNumbers = 4;
inline constexpr int64_t kEntryNumbers = 2;

// A shape costs memory of its own, triangles or not: a scene may have one
// shape for every this many triangles of its limit.
inline constexpr int64_t kTrianglesPerShape = 10;

// Prototype instances share the nodes and values they do not bind; the nodes
// that bind a field are copied for each instance while the file is read,
// before any count: each such node, each of its fields and each entry of a
// list of nodes copied with it, at most a couple of hundred bytes each. A
// file may copy one of them for every this many triangles of its limit.
inline constexpr int64_t kTrianglesPerProtoCopy = 20;

// Drawing a shape reads its whole point list, whatever part of it the shape
// uses: the point lists the shapes are drawn from may hold this many points
// for each triangle of the limit, in all. A mesh has no more than three
// points for each of its triangles, and parts that share one list of points
// among a few of them a few times more; a kilobyte that draws a
// million-point list a million times one triangle at a time has far more.
inline constexpr int64_t kPointsPerTriangle = 10;

// A scene may walk this many nodes for each shape of its limit, shapes or
// not; one that walks more is refused too. Drawing walks every node each time
// it is reached, so a file of a kilobyte could otherwise keep the walk busy
// for millions of nodes that draw nothing.
inline constexpr int64_t kVisitsPerShape = 8;

struct SceneLimits {
    int64_t maxTriangles = kDefaultMaxTriangles;

    int64_t maxShapes() const { return share(kTrianglesPerShape, 1); }
    // Never fewer than a few megabytes' worth, so that a small limit set for
    // the triangles does not refuse an ordinary file of prototypes.
    int64_t maxProtoCopies() const { return share(kTrianglesPerProtoCopy, 100'000); }
    int64_t maxPoints() const {
        return maxTriangles > INT64_MAX / kPointsPerTriangle ? INT64_MAX : maxTriangles * kPointsPerTriangle;
    }
    // Never fewer than 1,000,000.
    int64_t maxVisits() const {
        if (maxShapes() > INT64_MAX / kVisitsPerShape) return INT64_MAX;
        return std::max<int64_t>(maxShapes() * kVisitsPerShape, 1'000'000);
    }
    // Never fewer than 10,000,000 (80 MB).
    int64_t maxNumbers() const {
        constexpr int64_t kAtLeast = 10'000'000;
        if (maxTriangles > INT64_MAX / kNumbersPerTriangle) return INT64_MAX;
        return maxTriangles * kNumbersPerTriangle > kAtLeast ? maxTriangles * kNumbersPerTriangle : kAtLeast;
    }

private:
    int64_t share(int64_t triangles_each, int64_t at_least) const {
        return maxTriangles / triangles_each > at_least ? maxTriangles / triangles_each : at_least;
    }
};

// What a node gives when drawn: counts as doubles, which stay exact far
// beyond any limit and cannot overflow on a file that reuses its nodes
// hundreds of levels deep.
struct SceneCount {
    double shapes = 0;
    double triangles = 0;
    double visits = 0;
    double points = 0;  // of the point lists the shapes are drawn from
};

// Filled by the walk in its counting pass: firstVisit when the walk reaches a
// node, done when it leaves it, shape for each Shape it would make.
class SceneCounter {
public:
    explicit SceneCounter(const SceneLimits& limits) : limits_(limits) {}

    // false when the node is met for the first time: the walk goes into it
    // and calls done(node) after. true when it was counted before: what it
    // gave then is added again and the walk goes on past it.
    bool countedBefore(const VrmlNode& node);
    void done(const VrmlNode& node);
    // A shape of so many triangles, drawn from a point list of so many
    // points, made by the Shape at line.
    void shape(double triangles, double points, int line);

    // Throws VrmlError, at the line of the node where the count first passed
    // a limit, when the scene as counted is past one.
    void check() const;

    const SceneCount& total() const { return total_; }

private:
    void add(const SceneCount& count, int line);
    bool over() const;

    SceneLimits limits_;
    SceneCount total_;
    int crossedAt_ = -1;              // the line where a limit was first passed, -1 while none is
    std::vector<SceneCount> starts_;  // the totals when each node being counted was entered
    std::unordered_map<const VrmlNode*, SceneCount> counted_;
};

// A count as the messages give it: in full below a billion, else as "1.1e9".
std::string CountText(double count);

}  // namespace mesharo
