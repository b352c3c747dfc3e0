#pragma once
// The model: the part record and the part list that the importer fills and
// that the listing, the OGL writer and the view read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mesharo {

// A point (model units, as read) or a normal (components as read, not normalised).
struct TVec3 {
    double x = 0, y = 0, z = 0;
    friend bool operator==(const TVec3&, const TVec3&) = default;
};

// A material colour; a is always 1.0 once a material block has been read.
struct TRGBA {
    double r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const TRGBA&, const TRGBA&) = default;
};

// The point indices of one triangle's corners, in the order of its row.
struct TIndex3 {
    int32_t a = 0, b = 0, c = 0;
    friend bool operator==(const TIndex3&, const TIndex3&) = default;
};

// One part: all geometry of the file that shares one appearance.
// A default-constructed part is "all zero": every list empty, every number 0.
struct TDetail {
    std::vector<TVec3> Normals;  // one per triangle
    std::vector<TVec3> VertexA;  // first corner of each triangle
    std::vector<TVec3> VertexB;  // second corner
    std::vector<TVec3> VertexC;  // third corner
    std::vector<TRGBA> Diffuse;  // entry 0 once a material block was read
    std::vector<TRGBA> Specular;
    std::vector<TRGBA> Emission;
    std::vector<TRGBA> Ambient;  // the ambient intensity in r, g and b
    std::vector<float> Shininess;
    std::vector<float> Transparency;
    int32_t Color = 0;        // packed display colour: red bits 0-7, green 8-15, blue 16-23
    int32_t PointCount = 0;   // point rows read into this part over all its lists
    int32_t NormalCount = 0;  // normal rows read into this part over all its lists
    int32_t TriangleCount = 0;
    std::string Name;     // UTF-8 text; the OGL file stores it in Windows-1251
    std::string DefName;  // identifier of the part's shape header line

    bool HasMaterial() const { return !Diffuse.empty(); }
};

// How many triangles of a part are complete: TriangleCount, or fewer where
// one of Normals, VertexA, VertexB, VertexC is shorter (a part cut short by a
// failed import lists, saves and draws only its complete triangles). Never
// negative.
std::size_t CompleteTriangles(const TDetail& part);

// A revision no model has had before in this process: every value is given
// out once.
uint64_t NewRevision();

// The part list. After an import (successful or not) every part satisfies
// TriangleCount == Normals.size() == VertexA.size() == VertexB.size() == VertexC.size(),
// and Details.size() == DetailCount.
//
// Revision names the model's content: it changes with every change, so that
// what was worked out from a model (the view's packed triangles) can tell
// whether it still holds. Every model gets a new one when it is made, every
// import gives it a new one, and whoever changes a model in any other way
// calls MarkChanged. A copy keeps the revision together with the content.
struct TModel {
    std::vector<TDetail> Details;
    int32_t DetailCount = 0;
    int32_t CurrentDetail = 0;  // 1-based index of the part being filled; 0 = none yet
    uint64_t Revision = NewRevision();
};

// The model has changed: it gets a new revision.
inline void MarkChanged(TModel& model) { model.Revision = NewRevision(); }

// The Zoom that shows the whole part at every angle of the view (which turns
// about the origin): the largest distance from the origin of a corner of the
// box around the part's complete triangles. 0 for a part with none.
double FitZoom(const TDetail& part);

// The packed display colour of a diffuse colour: each channel is
// ((c / 8) * 10) * 254 in 80-bit extended precision, rounded to the nearest
// integer (ties to even) and held within 0..255: every c below 255.5 / 317.5
// keeps its value, anything from there on (+infinity included) gives 255, a
// negative value or NaN gives 0. Red in bits 0-7, green 8-15, blue 16-23.
int32_t PackColor(double r, double g, double b);

// Names every part "Name" followed by its 0-based index ("Name0", "Name1", ...),
// overwriting any earlier names.
void NameDetails(TModel& model);

}  // namespace mesharo
