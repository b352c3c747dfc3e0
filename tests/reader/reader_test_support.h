#pragma once
// The small example of the OGL format (docs/ogl-format.md): two parts, the
// first with a Cyrillic name and one triangle, the second with an ASCII name
// and no triangles; and a reader model turned back into Mesharo's part list.

#include <string>
#include <utility>
#include <vector>

#include "mesharo/ogl_reader.h"
#include "model/codepage.h"
#include "model/detail.h"

namespace readertest {

using mesharo::TDetail;
using mesharo::TModel;
using mesharo::TRGBA;
using mesharo::TVec3;

inline TModel ModelOf(std::vector<TDetail> parts) {
    TModel model;
    model.Details = std::move(parts);
    model.DetailCount = static_cast<int32_t>(model.Details.size());
    return model;
}

// A material as the importer leaves it: the colours with alpha 1, the one
// ambient intensity in r, g and b.
inline void SetMaterial(TDetail& part, TVec3 diffuse, TVec3 specular, TVec3 emission, double ambient, float shininess,
                        float transparency) {
    part.Diffuse = {TRGBA{diffuse.x, diffuse.y, diffuse.z, 1.0}};
    part.Specular = {TRGBA{specular.x, specular.y, specular.z, 1.0}};
    part.Emission = {TRGBA{emission.x, emission.y, emission.z, 1.0}};
    part.Ambient = {TRGBA{ambient, ambient, ambient, 1.0}};
    part.Shininess = {shininess};
    part.Transparency = {transparency};
}

inline TModel SmallExample() {
    TDetail body;
    body.Name = "Корпус";
    SetMaterial(body, {0.8, 0.2, 0.2}, {0.5, 0.5, 0.5}, {0, 0, 0}, 0.2, 0.2f, 0.0f);
    body.Normals = {TVec3{0, 0, 1}};
    body.VertexA = {TVec3{0, 0, 0}};
    body.VertexB = {TVec3{100, 0, 0}};
    body.VertexC = {TVec3{0, 100, 0}};
    body.TriangleCount = 1;
    TDetail lid;
    lid.Name = "Lid";
    SetMaterial(lid, {0.1, 0.3, 0.9}, {0, 0, 0}, {0, 0, 0}, 0.5, 0.0f, 0.5f);
    return ModelOf({body, lid});
}

// What the reader gave, as Mesharo's part list: the doubles, the material
// and the name; the display colour is the reader's.
inline TModel ToModel(const mesharo_ogl_model& read) {
    std::vector<TDetail> parts;
    for (size_t k = 0; k < read.part_count; ++k) {
        const mesharo_ogl_part& p = read.parts[k];
        const mesharo_ogl_material& m = p.material;
        TDetail part;
        part.Name = mesharo::DecodeWindows1251(std::string_view(p.name, p.name_length));
        part.Diffuse = {TRGBA{m.diffuse[0], m.diffuse[1], m.diffuse[2], 1.0}};
        part.Specular = {TRGBA{m.specular[0], m.specular[1], m.specular[2], 1.0}};
        part.Emission = {TRGBA{m.emission[0], m.emission[1], m.emission[2], 1.0}};
        part.Ambient = {TRGBA{m.ambient[0], m.ambient[1], m.ambient[2], 1.0}};
        part.Shininess = {m.shininess};
        part.Transparency = {m.transparency};
        part.Color = static_cast<int32_t>(p.color);
        for (size_t t = 0; t < p.triangle_count && p.stored; ++t) {
            const double* d = p.stored + t * MESHARO_OGL_DOUBLES_PER_TRIANGLE;
            part.Normals.push_back({d[0], d[1], d[2]});
            part.VertexA.push_back({d[3], d[4], d[5]});
            part.VertexB.push_back({d[6], d[7], d[8]});
            part.VertexC.push_back({d[9], d[10], d[11]});
        }
        part.TriangleCount = static_cast<int32_t>(part.Normals.size());
        parts.push_back(std::move(part));
    }
    return ModelOf(std::move(parts));
}

}  // namespace readertest
