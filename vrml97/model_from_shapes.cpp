#include "vrml97/model_from_shapes.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "layout/vrml_import.h"
#include "model/huge_pages.h"
#include "model/nearest_float.h"

namespace mesharo {
namespace {

bool finite(const TVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Whether the text of these shapes is one the importer reads without a
// word of complaint, and in the plain way: every point and normal finite
// (else the writer refuses), one normal per point, every corner inside its
// point list, and every part's counters within 32 bits. The shapes the
// walk makes always are; anything else takes the text's own way, so that
// its errors are the importer's.
bool readsPlainly(const std::vector<MeshShape>& shapes, const LayoutParts& parts) {
    std::vector<int64_t> points(parts.ids.size(), 0), triangles(parts.ids.size(), 0);
    for (std::size_t s = 0; s < shapes.size(); ++s) {
        const std::size_t p = parts.part_of[s];
        if (p == LayoutParts::kNoPart) continue;
        const MeshShape& shape = shapes[s];
        if (shape.normals.size() != shape.points.size()) return false;
        for (std::size_t i = 0; i < shape.points.size(); ++i)
            if (!finite(shape.points[i]) || !finite(shape.normals[i])) return false;
        const auto n = static_cast<int64_t>(shape.points.size());
        for (const TIndex3& t : shape.triangles)
            if (t.a < 0 || t.a >= n || t.b < 0 || t.b >= n || t.c < 0 || t.c >= n) return false;
        points[p] += n;
        triangles[p] += static_cast<int64_t>(shape.triangles.size());
        if (points[p] > INT32_MAX || triangles[p] > INT32_MAX) return false;
    }
    return parts.ids.size() < static_cast<std::size_t>(INT32_MAX);
}

// What the importer stores for a material block of these values.
void setMaterial(TDetail& part, const ShapeMaterial& m) {
    part.Diffuse.assign(1, {m.diffuse.x, m.diffuse.y, m.diffuse.z, 1.0});
    part.Specular.assign(1, {m.specular.x, m.specular.y, m.specular.z, 1.0});
    part.Emission.assign(1, {m.emissive.x, m.emissive.y, m.emissive.z, 1.0});
    part.Ambient.assign(1, {m.ambientIntensity, m.ambientIntensity, m.ambientIntensity, 1.0});
    part.Shininess.assign(1, NearestFloat(m.shininess));
    part.Transparency.assign(1, NearestFloat(m.transparency));
    part.Color = PackColor(m.diffuse.x, m.diffuse.y, m.diffuse.z);
}

template <class T>
void release(std::vector<T>& list) {
    std::vector<T>().swap(list);
}

}  // namespace

LayoutSummary ModelFromShapes(TModel& model, std::vector<MeshShape>& shapes) {
    const LayoutParts parts = AssignLayoutParts(shapes);
    if (!readsPlainly(shapes, parts)) {
        std::string text;
        const LayoutSummary summary = WriteExporterLayout(shapes, text);
        shapes.clear();
        ImportVrmlText(model, text);
        return summary;
    }

    LayoutSummary summary;
    summary.parts = parts.ids.size();
    MarkChanged(model);
    model.Details.clear();
    model.Details.resize(parts.ids.size());
    model.DetailCount = static_cast<int32_t>(parts.ids.size());
    model.CurrentDetail = 0;
    std::vector<std::size_t> room(parts.ids.size(), 0);
    for (std::size_t s = 0; s < shapes.size(); ++s)
        if (parts.part_of[s] != LayoutParts::kNoPart) room[parts.part_of[s]] += shapes[s].triangles.size();
    for (std::size_t p = 0; p < parts.ids.size(); ++p) {
        TDetail& part = model.Details[p];
        part.DefName = parts.ids[p];
        setMaterial(part, shapes[parts.first[p]].material);
    }

    for (std::size_t s = 0; s < shapes.size(); ++s) {
        MeshShape& shape = shapes[s];
        const std::size_t p = parts.part_of[s];
        if (p != LayoutParts::kNoPart) {
            TDetail& part = model.Details[p];
            part.PointCount += static_cast<int32_t>(shape.points.size());
            part.NormalCount += static_cast<int32_t>(shape.normals.size());
            part.TriangleCount += static_cast<int32_t>(shape.triangles.size());
            // A part's lists are placed once at their size when its first
            // shape comes, so that they can take the memory of the shapes
            // copied and freed before; whatever is fresh of them is offered
            // huge pages and mapped in a shape at a time, as faulting a model
            // of a million triangles in page by page costs more than filling
            // it.
            for (std::vector<TVec3>* list : {&part.Normals, &part.VertexA, &part.VertexB, &part.VertexC}) {
                if (list->capacity() < room[p]) {
                    list->reserve(room[p]);
                    AdviseHugePages(list->data(), list->capacity() * sizeof(TVec3));
                }
                PrefaultForWriting(list->data() + list->size(), shape.triangles.size() * sizeof(TVec3));
            }
            // A triangle's normal is the one of its first corner, as the
            // importer takes it from the vector list.
            for (const TIndex3& t : shape.triangles) {
                part.Normals.push_back(shape.normals[static_cast<std::size_t>(t.a)]);
                part.VertexA.push_back(shape.points[static_cast<std::size_t>(t.a)]);
                part.VertexB.push_back(shape.points[static_cast<std::size_t>(t.b)]);
                part.VertexC.push_back(shape.points[static_cast<std::size_t>(t.c)]);
            }
            model.CurrentDetail = static_cast<int32_t>(p + 1);
            ++summary.shapes;
            summary.triangles += shape.triangles.size();
        }
        release(shape.points);
        release(shape.normals);
        release(shape.triangles);
    }
    shapes.clear();
    return summary;
}

}  // namespace mesharo
