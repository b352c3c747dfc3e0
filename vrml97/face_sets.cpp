#include "vrml97/face_sets.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string>

#include "model/huge_pages.h"
#include "vrml97/material_range.h"
#include "vrml97/triangulate.h"
#include "vrml97/vrml_fields.h"

namespace mesharo {
namespace {

constexpr int32_t kNoColour = -1;

// Bit patterns, so that -0 and 0 stay apart and nothing is merged that would
// not read back the same.
bool sameBits(const TVec3& a, const TVec3& b) {
    return std::bit_cast<uint64_t>(a.x) == std::bit_cast<uint64_t>(b.x) &&
           std::bit_cast<uint64_t>(a.y) == std::bit_cast<uint64_t>(b.y) &&
           std::bit_cast<uint64_t>(a.z) == std::bit_cast<uint64_t>(b.z);
}

constexpr uint32_t kNone = UINT32_MAX;

// One input corner of a polygon: its point, its normal if the file gives
// one, and its colour index into the Color node (kNoColour when none).
struct InputCorner {
    int32_t point;
    const TVec3* normal;
    int32_t colour;
};

class FaceSetBuilder {
public:
    FaceSetBuilder(const MeshShape& base, std::vector<MeshShape>& out, std::vector<TVec3> world, bool flip,
                   std::vector<TVec3> colours)
        : base_(base), out_(out), world_(std::move(world)), flip_(flip), colours_(std::move(colours)),
          first_corner_(world_.size(), kNone) {
        corners_.reserve(world_.size());
    }

    const std::vector<TVec3>& world() const { return world_; }

    // The most triangles the faces can make, known before the first face:
    // room to place the triangle list at once.
    void expectTriangles(double triangles) { triangles_hint_ = static_cast<size_t>(triangles); }

    // corners in the file's order. Either every corner has a normal or none.
    void addFace(std::span<const InputCorner> corners) {
        const size_t n = corners.size();
        if (n == 3) return addTriangle(corners);
        ordered_.clear();
        // Turned round, the first corner stays first: 0, n-1, ..., 1.
        for (size_t i = 0; i < n; ++i) ordered_.push_back(corners[flip_ && i > 0 ? n - i : i]);
        polygon_.clear();
        for (const InputCorner& c : ordered_) polygon_.push_back(world_[static_cast<size_t>(c.point)]);
        TVec3 face_normal;
        bool computed = ordered_.front().normal == nullptr;
        if (computed) face_normal = Normalized(NewellNormal(polygon_));
        triangles_.clear();
        TriangulatePolygon(polygon_, triangles_);
        for (const auto& t : triangles_) {
            Target& target = targetFor(ordered_[t[0]].colour);
            uint32_t v[3];
            for (int k = 0; k < 3; ++k) {
                const InputCorner& c = ordered_[t[static_cast<size_t>(k)]];
                v[k] = corner(target, c.point, computed ? face_normal : *c.normal, computed ? nullptr : c.normal);
            }
            out_[target.shape].triangles.push_back(
                {static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2])});
        }
    }

private:
    // A face of three corners, the common one, is its own triangle: what
    // addFace makes of it, without its lists.
    void addTriangle(std::span<const InputCorner> corners) {
        const InputCorner* ordered[3] = {&corners[0], &corners[flip_ ? 2 : 1], &corners[flip_ ? 1 : 2]};
        TVec3 face_normal;
        const bool computed = ordered[0]->normal == nullptr;
        if (computed) {
            const TVec3 polygon[3] = {world_[static_cast<size_t>(ordered[0]->point)],
                                      world_[static_cast<size_t>(ordered[1]->point)],
                                      world_[static_cast<size_t>(ordered[2]->point)]};
            face_normal = Normalized(NewellNormal(polygon));
        }
        Target& target = targetFor(ordered[0]->colour);
        int32_t v[3];
        for (size_t k = 0; k < 3; ++k)
            v[k] = static_cast<int32_t>(corner(target, ordered[k]->point, computed ? face_normal : *ordered[k]->normal,
                                               computed ? nullptr : ordered[k]->normal));
        out_[target.shape].triangles.push_back({v[0], v[1], v[2]});
    }

    struct Target {
        TVec3 colour;
        bool coloured;
        size_t shape;
    };

    // The corners written so far that share one point of the face set form
    // a chain: first_corner_[point] starts it, Corner::next goes on.
    struct Corner {
        uint32_t target;
        uint32_t vertex;  // index into the target shape's points
        uint32_t next;
        const TVec3* given;  // the file's normal it was made with, or nullptr (see corner)
    };

    Target& targetFor(int32_t colour_index) {
        bool coloured = colour_index != kNoColour;
        TVec3 colour = coloured ? colours_[static_cast<size_t>(colour_index)] : TVec3{};
        for (Target& t : targets_)
            if (t.coloured == coloured && t.colour == colour) return t;
        MeshShape shape = base_;
        if (coloured) {
            shape.material.diffuse = colour;
        } else {
            // One shape takes all: about as many corners as points, and
            // never more than three for each triangle (a face set that
            // uses a few of a big list's points keeps no room for the rest).
            const size_t corners = triangles_hint_ > 0 ? std::min(world_.size(), 3 * triangles_hint_) : world_.size();
            shape.points.reserve(corners);
            shape.normals.reserve(corners);
            if (colours_.empty()) {
                // And all the triangles. These lists are mapped in at once:
                // faulting them in page by page as they fill costs more than
                // filling them.
                shape.triangles.reserve(triangles_hint_);
                PrefaultForWriting(shape.triangles.data(), triangles_hint_ * sizeof(TIndex3));
                PrefaultForWriting(shape.points.data(), corners * sizeof(TVec3));
                PrefaultForWriting(shape.normals.data(), corners * sizeof(TVec3));
            }
        }
        out_.push_back(std::move(shape));
        targets_.push_back(Target{colour, coloured, out_.size() - 1});
        return targets_.back();
    }

    // `given`: where `normal` lies among the file's normals, which stay put
    // while the face set is built; nullptr for a normal computed here. A
    // corner made from a given normal is compared with that one, in a short
    // list close at hand, rather than with its copy in the shape's far
    // longer one: the same bits either way.
    uint32_t corner(const Target& target, int32_t point, const TVec3& normal, const TVec3* given) {
        MeshShape& shape = out_[target.shape];
        const auto target_id = static_cast<uint32_t>(&target - targets_.data());
        uint32_t& first = first_corner_[static_cast<size_t>(point)];
        for (uint32_t c = first; c != kNone; c = corners_[c].next) {
            const Corner& known = corners_[c];
            if (known.target != target_id) continue;
            if (known.given != nullptr && known.given == given) return known.vertex;
            if (sameBits(known.given != nullptr ? *known.given : shape.normals[known.vertex], normal))
                return known.vertex;
        }
        const auto vertex = static_cast<uint32_t>(shape.points.size());
        shape.points.push_back(world_[static_cast<size_t>(point)]);
        shape.normals.push_back(normal);
        corners_.push_back({target_id, vertex, first, given});
        first = static_cast<uint32_t>(corners_.size() - 1);
        return vertex;
    }

    const MeshShape& base_;
    std::vector<MeshShape>& out_;
    std::vector<TVec3> world_;
    bool flip_;
    std::vector<TVec3> colours_;
    size_t triangles_hint_ = 0;
    std::vector<Target> targets_;  // few: one per colour
    std::vector<uint32_t> first_corner_;
    std::vector<Corner> corners_;
    std::vector<InputCorner> ordered_;
    std::vector<TVec3> polygon_;
    std::vector<std::array<uint32_t, 3>> triangles_;
};

// The lookups of normals and colours, by the VRML97 rules shared by all face
// sets: per vertex, through an index list parallel to the corners or else by
// the corner's point index; per face, through an index list or else by the
// face's number.
struct Attribute {
    std::vector<TVec3> values;
    // As given (held by the node, or converted into given_); per face: the
    // -1 entries left out, kept in kept.
    std::span<const int32_t> index;
    std::vector<int32_t> given_;
    std::vector<int32_t> kept;
    bool perVertex = true;
    bool present = false;

    // Reads the index field of the face set; perVertex set before.
    void setIndex(const VrmlNode& geometry, std::string_view field) {
        const std::span<const int32_t> given = MfInt32(geometry, field, given_);
        if (perVertex) {
            index = given;
            return;
        }
        kept.clear();
        for (int32_t i : given)
            if (i >= 0) kept.push_back(i);
        index = kept;
    }

    // position: the corner's position in the index list; point: its point.
    int32_t forCorner(size_t position, int32_t point) const {
        int64_t i = index.empty() ? point : position < index.size() ? index[position] : -1;
        return i >= 0 && static_cast<size_t>(i) < values.size() ? static_cast<int32_t>(i) : -1;
    }
    int32_t forFace(size_t face) const {
        int64_t i = index.empty() ? static_cast<int64_t>(face) : face < index.size() ? index[face] : -1;
        return i >= 0 && static_cast<size_t>(i) < values.size() ? static_cast<int32_t>(i) : -1;
    }
};

class FaceSetReader {
public:
    FaceSetReader(const VrmlNode& geometry, const Affine& to_world, Diagnostics& diag)
        : geometry_(geometry), to_world_(to_world), diag_(diag) {}

    void read(const MeshShape& base, std::vector<MeshShape>& out) {
        const VrmlNode* coord = SfNode(geometry_, "coord");
        std::vector<TVec3> points = coord ? MfVec3(*coord, "point") : std::vector<TVec3>{};
        if (points.empty()) return;
        for (TVec3& p : points) p = to_world_.applyToPoint(p);
        bool flip = !SfBool(geometry_, "ccw", true) != (to_world_.determinant() < 0);

        readNormals();
        std::vector<TVec3> colour_table = readColours();

        MeshShape shape = base;
        shape.solid = SfBool(geometry_, "solid", true);
        FaceSetBuilder builder(shape, out, std::move(points), flip, std::move(colour_table));
        const std::string& type = geometry_.type;
        if (type == "IndexedFaceSet") {
            readIndexedFaces(builder);
        } else if (type == "IndexedTriangleSet") {
            std::vector<int32_t> scratch;
            const std::span<const int32_t> index = MfInt32(geometry_, "index", scratch);
            builder.expectTriangles(FaceSetTriangleCount(geometry_));
            readTriangles(builder, index.size(), [&](size_t k) { return index[k]; });
        } else {  // TriangleSet: the points three by three
            builder.expectTriangles(FaceSetTriangleCount(geometry_));
            readTriangles(builder, builder.world().size(), [](size_t k) { return static_cast<int32_t>(k); });
        }
    }

private:
    void readNormals() {
        const VrmlNode* normal = SfNode(geometry_, "normal");
        if (!normal) return;
        normals_.values = MfVec3(*normal, "vector");
        normals_.present = !normals_.values.empty();  // an empty list: as if there were none
        for (TVec3& n : normals_.values) n = to_world_.applyToNormal(n);
        normals_.perVertex = SfBool(geometry_, "normalPerVertex", true);
        normals_.setIndex(geometry_, "normalIndex");
    }

    std::vector<TVec3> readColours() {
        const VrmlNode* colour = SfNode(geometry_, "color");
        if (!colour) return {};
        size_t width = colour->type == "ColorRGBA" ? 4 : 3;
        std::vector<double> scratch;
        const std::vector<double>& n = MfNumbers(*colour, "color", width, scratch);
        std::vector<TVec3> table;
        const TVec3 standard = ShapeMaterial{}.diffuse;
        for (size_t i = 0; i + width <= n.size(); i += width)
            table.push_back(ColourInRange({n[i], n[i + 1], n[i + 2]}, standard, *colour, diag_));
        std::vector<TVec3> distinct;
        for (const TVec3& c : table) {
            if (std::find(distinct.begin(), distinct.end(), c) != distinct.end()) continue;
            distinct.push_back(c);
            if (distinct.size() > kMaxColoursPerShape) {
                diag_.note("a Color node of more than " + std::to_string(kMaxColoursPerShape) +
                               " colours is ignored: its shape keeps its material",
                           colour->line);
                return {};
            }
        }
        colours_.present = !table.empty();
        colours_.values = table;
        colours_.perVertex = SfBool(geometry_, "colorPerVertex", true);
        colours_.setIndex(geometry_, "colorIndex");
        return table;
    }

    // Fills the normal and colour of every corner of one face, which come
    // without either. When a normal lookup misses, the whole face gets a
    // computed normal.
    void attach(std::vector<InputCorner>& corners, size_t first_position, size_t face) {
        if (!normals_.present && !colours_.present) return;  // nothing to look up
        bool normals_ok = normals_.present;
        for (size_t k = 0; k < corners.size(); ++k) {
            InputCorner& c = corners[k];
            c.normal = nullptr;
            c.colour = kNoColour;
            if (normals_ok) {
                int32_t i =
                    normals_.perVertex ? normals_.forCorner(first_position + k, c.point) : normals_.forFace(face);
                if (i < 0) {
                    normals_ok = false;
                } else {
                    c.normal = &normals_.values[static_cast<size_t>(i)];
                }
            }
            if (colours_.present) {
                int32_t i =
                    colours_.perVertex ? colours_.forCorner(first_position + k, c.point) : colours_.forFace(face);
                c.colour = i;
                if (i < 0)
                    diag_.note("colour indices outside the Color list: those faces keep the material", geometry_.line);
            }
        }
        if (normals_.present && !normals_ok) {
            for (InputCorner& c : corners) c.normal = nullptr;
            diag_.note("normal indices outside the Normal list: those faces get computed normals", geometry_.line);
        }
    }

    bool checkPoints(const std::vector<InputCorner>& corners, size_t point_count) {
        for (const InputCorner& c : corners) {
            if (c.point < 0 || static_cast<size_t>(c.point) >= point_count) {
                diag_.note(geometry_.type + ": faces with a corner index outside the point list are left out",
                           geometry_.line);
                return false;
            }
        }
        return true;
    }

    void readIndexedFaces(FaceSetBuilder& builder) {
        // Read in place where the parser kept the list as integers.
        std::vector<int32_t> scratch;
        const std::span<const int32_t> coord_index = MfInt32(geometry_, "coordIndex", scratch);
        // Counted off the list just read, which it cannot find at fault.
        builder.expectTriangles(FaceSetTriangleCount(geometry_));
        std::vector<InputCorner> corners;
        size_t face = 0;
        size_t pos = 0;
        while (pos < coord_index.size()) {
            size_t start = pos;
            while (pos < coord_index.size() && coord_index[pos] >= 0) ++pos;
            size_t end = pos;
            ++pos;  // the terminator
            if (end == start) continue;
            size_t this_face = face++;
            if (end - start < 3) {
                diag_.note(geometry_.type + ": faces with fewer than three corners are left out", geometry_.line);
                continue;
            }
            corners.clear();
            for (size_t k = start; k < end; ++k) corners.push_back({coord_index[k], nullptr, kNoColour});
            if (!checkPoints(corners, builder.world().size())) continue;
            attach(corners, start, this_face);
            builder.addFace(corners);
        }
    }

    // count corners; point(k): the point of corner k.
    template <typename PointOf>
    void readTriangles(FaceSetBuilder& builder, size_t count, PointOf point) {
        std::vector<InputCorner> corners;
        if (count % 3 != 0)
            diag_.note(geometry_.type + ": corners left over after the last whole triangle are left out",
                       geometry_.line);
        for (size_t t = 0; t + 3 <= count; t += 3) {
            corners.clear();
            for (size_t k = t; k < t + 3; ++k) corners.push_back({point(k), nullptr, kNoColour});
            if (!checkPoints(corners, builder.world().size())) continue;
            // These sets have no normalIndex or colorIndex: per vertex means
            // by point index.
            attach(corners, t, t / 3);
            builder.addFace(corners);
        }
    }

    const VrmlNode& geometry_;
    const Affine& to_world_;
    Diagnostics& diag_;
    Attribute normals_;
    Attribute colours_;
};

}  // namespace

namespace {

// The triangles the faces of a coordIndex list make, counted off the list as
// written (whatever its numbers: it is checked when it is read).
template <class T>
double trianglesOfFaces(std::span<const T> index) {
    double triangles = 0, corners = 0;
    for (const T i : index) {
        if (i >= 0) {
            ++corners;
        } else {
            if (corners >= 3) triangles += corners - 2;
            corners = 0;
        }
    }
    if (corners >= 3) triangles += corners - 2;
    return triangles;
}

}  // namespace

bool IsFaceSetType(std::string_view type) {
    return type == "IndexedFaceSet" || type == "IndexedTriangleSet" || type == "TriangleSet";
}

double FaceSetTriangleCount(const VrmlNode& geometry) {
    if (geometry.type == "IndexedFaceSet") {
        // A face of n corners gives n - 2 triangles: the corners of the list
        // less two for each face of three or more.
        const KeptNumbers index = MfKeptNumbers(geometry, "coordIndex", 1, NumberKind::Integers);
        return index.integers.empty() ? trianglesOfFaces(index.numbers) : trianglesOfFaces(index.integers);
    }
    if (geometry.type == "IndexedTriangleSet")
        return static_cast<double>(MfKeptNumbers(geometry, "index", 1, NumberKind::Integers).size() / 3);
    const VrmlNode* coord = SfNode(geometry, "coord");
    return coord ? static_cast<double>(MfKeptNumbers(*coord, "point", 3).size() / 9) : 0;
}

void AppendFaceSet(const VrmlNode& geometry, const Affine& to_world, const MeshShape& base, std::vector<MeshShape>& out,
                   Diagnostics& diag) {
    FaceSetReader(geometry, to_world, diag).read(base, out);
}

}  // namespace mesharo
