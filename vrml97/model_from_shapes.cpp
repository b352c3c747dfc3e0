#include "vrml97/model_from_shapes.h"

#include <cstdint>
#include <stdexcept>

#include "layout/layout_messages.h"
#include "model/errors.h"
#include "model/huge_pages.h"
#include "model/nearest_float.h"

namespace mesharo {
namespace {

// Refuses, before the model is touched, what the text of these shapes would
// be refused for: a point or normal that is not finite (the writer's
// refusal, in the order it writes the shapes), a part whose counters pass
// 32 bits (the importer's, without its line: the text of such a part would
// not fit in any memory). Shapes whose normals or corners do not match
// their points are no reader's (std::logic_error).
void refuseAsTheTextWould(const std::vector<MeshShape>& shapes, const LayoutParts& parts) {
    if (parts.ids.size() >= static_cast<std::size_t>(INT32_MAX)) throw LayoutError(TooManyPartsText());
    std::vector<int64_t> points(parts.ids.size(), 0), triangles(parts.ids.size(), 0);
    for (std::size_t s = 0; s < shapes.size(); ++s) {
        const std::size_t p = parts.part_of[s];
        if (p == LayoutParts::kNoPart) continue;
        const MeshShape& shape = shapes[s];
        RefuseUnwritable(shape);
        if (shape.normals.size() != shape.points.size())
            throw std::logic_error("a shape without one normal for each point");
        const auto n = static_cast<int64_t>(shape.points.size());
        for (const TIndex3& t : shape.triangles)
            if (t.a < 0 || t.a >= n || t.b < 0 || t.b >= n || t.c < 0 || t.c >= n)
                throw std::logic_error("a shape with a corner outside its points");
        points[p] += n;
        triangles[p] += static_cast<int64_t>(shape.triangles.size());
        if (points[p] > INT32_MAX) throw LayoutError(TooManyRowsText(LayoutBlock::PointList));
        if (triangles[p] > INT32_MAX) throw LayoutError(TooManyRowsText(LayoutBlock::IndexList));
    }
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
    refuseAsTheTextWould(shapes, parts);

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
                    list->reserve(HugePageCapacity(room[p], sizeof(TVec3)));
                    AdviseHugePagesFromStart(list->data(), room[p] * sizeof(TVec3));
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
