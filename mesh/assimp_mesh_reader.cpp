// The mesh reader's module (io/reader_module.h): assimp is loaded with it,
// the first time a mesh file is read.
#include "mesh/mesh_reader.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/config.h>
#include <assimp/material.h>
#include <assimp/mesh.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "model/errors.h"

namespace mesharo {
namespace {

// The files a model may bring in (an OBJ's MTL, a glTF's buffers): only
// from its own folder and below, read-only, as Inline nodes of VRML files.
// A name that leaves the folder (an absolute path, "..", a link to elsewhere)
// is a file that is not there, and the reader goes on without it.
class FolderFiles : public Assimp::DefaultIOSystem {
public:
    explicit FolderFiles(const std::string& model) {
        std::error_code error;
        if (!model.empty())
            folder_ = std::filesystem::weakly_canonical(std::filesystem::absolute(model, error).parent_path(), error);
        if (error) folder_.clear();
    }
    bool Exists(const char* file) const override { return inside(file) && DefaultIOSystem::Exists(file); }
    Assimp::IOStream* Open(const char* file, const char* mode) override {
        if (std::strpbrk(mode, "wa+") != nullptr || !inside(file)) return nullptr;
        return DefaultIOSystem::Open(file, mode);
    }

private:
    bool inside(const char* file) const {
        if (folder_.empty()) return false;
        std::error_code error;
        const std::filesystem::path path =
            std::filesystem::weakly_canonical(std::filesystem::absolute(file, error), error);
        if (error) return false;
        const std::filesystem::path relative = path.lexically_relative(folder_);
        return !relative.empty() && *relative.begin() != "..";
    }

    std::filesystem::path folder_;
};

[[noreturn]] void refuse(const std::string& format, const std::string& reason) {
    throw FormatReadError("the " + format + " file cannot be read: " + reason);
}

TVec3 colourOf(const aiMaterial& material, const char* key, unsigned type, unsigned index, TVec3 fallback) {
    aiColor4D colour;
    if (material.Get(key, type, index, colour) != aiReturn_SUCCESS) return fallback;
    return {colour.r, colour.g, colour.b};
}

// The shape of a material: its name and its values, as assimp gives them.
MeshShape shapeOf(const aiMaterial& material, unsigned index, const std::string& path) {
    MeshShape shape;
    aiString name;
    if (material.Get(AI_MATKEY_NAME, name) == aiReturn_SUCCESS) shape.name = name.C_Str();
    // A material without a name (PLY's, OFF's) is named by the file.
    if (shape.name.empty()) shape.name = std::filesystem::path(path).stem().string();
    // Shapes of one material are one part, whatever values it shares with another.
    shape.appearanceName = "material" + std::to_string(index);
    ShapeMaterial& m = shape.material;
    m.diffuse = colourOf(material, AI_MATKEY_COLOR_DIFFUSE, m.diffuse);
    m.specular = colourOf(material, AI_MATKEY_COLOR_SPECULAR, m.specular);
    m.emissive = colourOf(material, AI_MATKEY_COLOR_EMISSIVE, m.emissive);
    float shininess = 0;
    // assimp gives the Phong exponent; a VRML97 shininess of 1 is an exponent of 128.
    if (material.Get(AI_MATKEY_SHININESS, shininess) == aiReturn_SUCCESS && std::isfinite(shininess))
        m.shininess = std::clamp(static_cast<double>(shininess) / 128.0, 0.0, 1.0);
    float opacity = 1;
    if (material.Get(AI_MATKEY_OPACITY, opacity) == aiReturn_SUCCESS && std::isfinite(opacity))
        m.transparency = std::clamp(1.0 - static_cast<double>(opacity), 0.0, 1.0);
    return shape;
}

TVec3 vec(const aiVector3D& v) { return {v.x, v.y, v.z}; }

// The unit normal of a triangle's winding; 0 0 0 for one of no area.
TVec3 faceNormal(const std::vector<TVec3>& points, const TIndex3& t) {
    const TVec3& a = points[static_cast<std::size_t>(t.a)];
    const TVec3& b = points[static_cast<std::size_t>(t.b)];
    const TVec3& c = points[static_cast<std::size_t>(t.c)];
    const TVec3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
    const TVec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (!(length > 0) || !std::isfinite(length)) return {};
    return {n.x / length, n.y / length, n.z / length};
}

}  // namespace

}  // namespace mesharo

// What mesh/mesh_reader.cpp calls, by this name, for ReadMeshShapes.
// `bytes` empty: the file is read by its name; else from `bytes`, its format
// told by the suffix `hint` (mesh/mesh_reader.cpp decides which).
extern "C" void mesharo_read_mesh_shapes(const std::string& path, std::string_view bytes, const std::string& format,
                                         const std::string& hint, const mesharo::MeshReadOptions& options,
                                         std::vector<mesharo::MeshShape>& shapes) {
    using namespace mesharo;
    Assimp::Importer importer;
    // Points and lines are no part of a model's surface.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    const unsigned steps = aiProcess_Triangulate | aiProcess_PreTransformVertices | aiProcess_GenNormals |
                           aiProcess_SortByPType | aiProcess_ValidateDataStructure;
    importer.SetIOHandler(new FolderFiles(path));  // the importer owns it
    const aiScene* scene = nullptr;
    if (bytes.empty())
        scene = importer.ReadFile(path, steps);
    else
        scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), steps, hint.c_str());
    if (scene == nullptr) refuse(format, importer.GetErrorString());
    if ((scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0) refuse(format, "assimp read it only in part");

    std::int64_t triangles = 0;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i)
        if ((scene->mMeshes[i]->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) != 0)
            triangles += scene->mMeshes[i]->mNumFaces;
    if (triangles == 0) refuse(format, "it holds no triangles");
    if (triangles > options.maxTriangles)
        refuse(format, "it has more than " + std::to_string(options.maxTriangles) +
                           " triangles (--max-triangles N raises the limit)");

    // One shape for each material, in the order the materials are first used.
    shapes.clear();
    std::vector<std::size_t> shape_of(scene->mNumMaterials, SIZE_MAX);
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh& mesh = *scene->mMeshes[i];
        if ((mesh.mPrimitiveTypes & aiPrimitiveType_TRIANGLE) == 0 || mesh.mNormals == nullptr) continue;
        const unsigned material = mesh.mMaterialIndex < scene->mNumMaterials ? mesh.mMaterialIndex : 0;
        if (scene->mNumMaterials == 0) refuse(format, "it has no material");
        if (shape_of[material] == SIZE_MAX) {
            shape_of[material] = shapes.size();
            shapes.push_back(shapeOf(*scene->mMaterials[material], material, path));
        }
        MeshShape& shape = shapes[shape_of[material]];
        const auto base = static_cast<std::int32_t>(shape.points.size());
        shape.points.reserve(shape.points.size() + mesh.mNumVertices);
        shape.normals.reserve(shape.normals.size() + mesh.mNumVertices);
        for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
            const aiVector3D& p = mesh.mVertices[v];
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                refuse(format, "a point of it is not a finite number");
            // assimp gives a face of no area a normal of NaNs.
            const aiVector3D& n = mesh.mNormals[v];
            const bool finite = std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z);
            shape.points.push_back(vec(p));
            shape.normals.push_back(finite ? vec(n) : TVec3{});
        }
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            if (face.mNumIndices != 3) continue;
            const TIndex3 t{base + static_cast<std::int32_t>(face.mIndices[0]),
                            base + static_cast<std::int32_t>(face.mIndices[1]),
                            base + static_cast<std::int32_t>(face.mIndices[2])};
            shape.triangles.push_back(t);
            // Many binary STL writers leave every normal 0 0 0, and assimp
            // keeps what the file has: such a triangle takes its own normal.
            TVec3& normal = shape.normals[static_cast<std::size_t>(t.a)];
            if (normal.x == 0 && normal.y == 0 && normal.z == 0) normal = faceNormal(shape.points, t);
        }
    }
}
