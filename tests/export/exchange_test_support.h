#pragma once
// What the tests of the exchange formats (glTF, OBJ, STL) share: models read
// from the fixtures as the converter reads them, and small models made here.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "layout/vrml_import.h"
#include "model/detail.h"
#include "model/errors.h"
#include "read/read_model.h"

namespace mesharo::test {

// The model of `path` as the converter has it before it writes: read by the
// one rule for every file, its parts named.
inline TModel ReadNamedModel(const std::filesystem::path& path) {
    TModel model;
    ReadModel(model, path.string());
    return model;
}

// The real samples that are models (the VRML 1.0 one is refused by design).
inline std::vector<std::filesystem::path> RealModelSamples() {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(MESHARO_REAL_SAMPLES)) {
        const std::filesystem::path& p = entry.path();
        if (p.extension() == ".wrl" && p.filename().string().find("vrml1") == std::string::npos) paths.push_back(p);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

inline std::size_t TriangleTotal(const TModel& model) {
    std::size_t total = 0;
    for (const TDetail& part : model.Details) total += CompleteTriangles(part);
    return total;
}

// A part of `triangles` triangles; `shared` puts every triangle on the same
// three corners (so they weld), otherwise each has corners of its own.
inline TDetail MadePart(std::size_t triangles, bool shared) {
    TDetail part;
    for (std::size_t t = 0; t < triangles; ++t) {
        const double x = shared ? 0.0 : static_cast<double>(t);
        part.VertexA.push_back({x, 0, 0});
        part.VertexB.push_back({x + 0.5, 1, 0});
        part.VertexC.push_back({x, 1, 0});
        part.Normals.push_back({0, 0, 2});
    }
    part.TriangleCount = static_cast<int32_t>(triangles);
    part.Diffuse = {{0.8, 0.4, 0.0, 1.0}};
    part.Specular = {{0.5, 0.5, 0.5, 1.0}};
    part.Emission = {{0.0, 0.0, 0.1, 1.0}};
    part.Ambient = {{0.2, 0.2, 0.2, 1.0}};
    part.Shininess = {0.2f};
    part.Transparency = {0.0f};
    return part;
}

inline TModel ModelOf(std::vector<TDetail> parts) {
    TModel model;
    model.Details = std::move(parts);
    model.DetailCount = static_cast<int32_t>(model.Details.size());
    NameDetails(model);
    return model;
}

}  // namespace mesharo::test
