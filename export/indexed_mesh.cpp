/*
 * Builds a drawable indexed mesh from a part's separate triangles. MakeIndexedMesh optionally
 * finds the middle of the scaled box, writes out three vertices per triangle, lets meshoptimizer
 * weld and reorder them, and copies the result into flat arrays with their box. UnitTriangleNormal
 * supplies the unit normals there and can be called by itself. The large working arrays are passed
 * from step to step, and most are released as soon as the next one holds the data.
 */
#include "export/indexed_mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <meshoptimizer.h>

#include "model/nearest_float.h"

namespace mesharo {

namespace {

// One corner as the GPU takes it: welded when all six floats are equal.
struct Vertex {
    float p[3];
    float n[3];
};

TVec3 scaled(const TVec3& v, double scale) { return {v.x * scale, v.y * scale, v.z * scale}; }

bool unitOf(double x, double y, double z, TVec3& out) {
    const double length = std::sqrt(x * x + y * y + z * z);
    // Written as a negation so that NaN fails as well as 0. On failure `out` is left untouched,
    // and UnitTriangleNormal goes on to its next choice.
    if (!(length > 0) || !std::isfinite(length)) return false;
    out = {x / length, y / length, z / length};
    return true;
}

}  // namespace

TVec3 UnitTriangleNormal(const TVec3& n, const TVec3& a, const TVec3& b, const TVec3& c) {
    TVec3 out;
    if (unitOf(n.x, n.y, n.z, out)) return out;
    const TVec3 u{b.x - a.x, b.y - a.y, b.z - a.z};
    const TVec3 v{c.x - a.x, c.y - a.y, c.z - a.z};
    if (unitOf(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x, out)) return out;
    return {0, 0, 1};
}

IndexedMesh MakeIndexedMesh(const TDetail& part, const IndexedMeshOptions& options) {
    IndexedMesh mesh;
    // Bounds each read of the part's lists below. Returning at 0 also keeps vertices[0] further
    // down from being taken of an empty vector.
    const std::size_t triangles = CompleteTriangles(part);
    if (triangles == 0) return mesh;
    const double scale = options.scale;

    if (options.relative) {
        double low[3], high[3];
        std::fill(low, low + 3, std::numeric_limits<double>::infinity());
        std::fill(high, high + 3, -std::numeric_limits<double>::infinity());
        for (const std::vector<TVec3>* list : {&part.VertexA, &part.VertexB, &part.VertexC}) {
            for (std::size_t t = 0; t < triangles; ++t) {
                const TVec3 p = scaled((*list)[t], scale);
                const double xyz[3] = {p.x, p.y, p.z};
                for (int k = 0; k < 3; ++k) {
                    low[k] = std::min(low[k], xyz[k]);
                    high[k] = std::max(high[k], xyz[k]);
                }
            }
        }
        // Half of each end rather than half the sum: the sum of two huge
        // values could overflow.
        for (int k = 0; k < 3; ++k) mesh.middle[k] = low[k] / 2 + high[k] / 2;
    }

    const std::size_t corners = 3 * triangles;
    std::vector<Vertex> soup(corners);
    for (std::size_t t = 0; t < triangles; ++t) {
        const TVec3 a = scaled(part.VertexA[t], scale);
        const TVec3 b = scaled(part.VertexB[t], scale);
        const TVec3 c = scaled(part.VertexC[t], scale);
        float normal[3];
        if (options.unit_normals) {
            // One normal serves all three corners, so a vertex is shared only between triangles
            // whose normals agree: a cube of 12 triangles has 36 corners and welds to 24 vertices,
            // not 8.
            const TVec3 n = UnitTriangleNormal(part.Normals[t], a, b, c);
            normal[0] = NearestFloat(n.x);
            normal[1] = NearestFloat(n.y);
            normal[2] = NearestFloat(n.z);
        } else {
            normal[0] = NearestFloat(part.Normals[t].x);
            normal[1] = NearestFloat(part.Normals[t].y);
            normal[2] = NearestFloat(part.Normals[t].z);
        }
        const TVec3* corner[3] = {&a, &b, &c};
        for (int k = 0; k < 3; ++k) {
            Vertex& v = soup[3 * t + static_cast<std::size_t>(k)];
            // Subtracted in double before narrowing: near 1,000,000 floats lie 0.0625 apart, so
            // 1000000.1 would be visibly off, while the 0.1 left after taking away a middle of
            // 1000000 keeps its digits. Without `relative` the middle is 0.
            v.p[0] = NearestFloat(corner[k]->x - mesh.middle[0]);
            v.p[1] = NearestFloat(corner[k]->y - mesh.middle[1]);
            v.p[2] = NearestFloat(corner[k]->z - mesh.middle[2]);
            // -0 and 0 are the same place and the same direction: one vertex.
            for (float& f : v.p) f += 0.0f;
            std::copy(normal, normal + 3, v.n);
            for (float& f : v.n) f += 0.0f;
        }
    }

    // The welding compares the bytes of whole Vertex records, which is why zeros lost their sign
    // above. remap[i] becomes the welded vertex of corner i.
    std::vector<unsigned int> remap(corners);
    const std::size_t vertex_count =
        meshopt_generateVertexRemap(remap.data(), nullptr, corners, soup.data(), corners, sizeof(Vertex));
    std::vector<Vertex> vertices(vertex_count);
    meshopt_remapVertexBuffer(vertices.data(), soup.data(), corners, sizeof(Vertex), remap.data());
    // Assigning an empty vector gives the memory back, which clear() would not.
    soup = std::vector<Vertex>();
    std::vector<unsigned int> indices(corners);
    meshopt_remapIndexBuffer(indices.data(), nullptr, corners, remap.data());
    remap = std::vector<unsigned int>();

    // The order of the three passes matters: the overdraw pass expects cache-optimised triangles,
    // and the fetch pass comes last because it numbers the vertices by the final triangle order
    // and rewrites the indices to match.
    meshopt_optimizeVertexCache(indices.data(), indices.data(), corners, vertex_count);
    // 1.05: the cache order may get 5 % worse where that saves overdraw.
    meshopt_optimizeOverdraw(indices.data(), indices.data(), corners, &vertices[0].p[0], vertex_count, sizeof(Vertex),
                             1.05f);
    std::vector<Vertex> fetched(vertex_count);
    meshopt_optimizeVertexFetch(fetched.data(), indices.data(), corners, vertices.data(), vertex_count, sizeof(Vertex));
    vertices = std::vector<Vertex>();

    mesh.indices.assign(indices.begin(), indices.end());
    mesh.positions.resize(3 * vertex_count);
    mesh.normals.resize(3 * vertex_count);
    std::fill(mesh.min, mesh.min + 3, std::numeric_limits<float>::infinity());
    std::fill(mesh.max, mesh.max + 3, -std::numeric_limits<float>::infinity());
    for (std::size_t i = 0; i < vertex_count; ++i) {
        for (std::size_t k = 0; k < 3; ++k) {
            const float p = fetched[i].p[k];
            mesh.positions[3 * i + k] = p;
            mesh.normals[3 * i + k] = fetched[i].n[k];
            mesh.min[k] = std::min(mesh.min[k], p);
            mesh.max[k] = std::max(mesh.max[k], p);
        }
    }
    return mesh;
}

}  // namespace mesharo
