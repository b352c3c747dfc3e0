#pragma once
// The drawing as plain immediate mode: one glBegin/glEnd pair per triangle,
// its normal, then its three corners, every double narrowed to a float. The
// product sends the same values as one vertex array; this is kept only to
// prove that both give the same picture, and to time the difference.

#include <GL/gl.h>

#include "model/detail.h"
#include "view/gl_view.h"

namespace viewtest {

inline void DrawTrianglesBeginEnd(const mesharo::TDetail& part) {
    const size_t count = mesharo::CompleteTriangles(part);
    for (size_t t = 0; t < count; ++t) {
        const mesharo::TVec3& n = part.Normals[t];
        const mesharo::TVec3& a = part.VertexA[t];
        const mesharo::TVec3& b = part.VertexB[t];
        const mesharo::TVec3& c = part.VertexC[t];
        glBegin(GL_TRIANGLES);
        glNormal3f(static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z));
        glVertex3f(static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z));
        glVertex3f(static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.z));
        glVertex3f(static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z));
        glEnd();
    }
}

// SetupView, the part's colour, the triangles: the whole drawing of a part.
inline void DrawPartBeginEnd(const mesharo::TDetail& part, const mesharo::TViewState& state, int width, int height) {
    mesharo::SetupView(state, width, height);
    uint8_t red = 0, green = 0, blue = 0, top = 0;
    mesharo::UnpackColor(part.Color, red, green, blue, top);
    glColor3f(static_cast<float>(red / 255.0), static_cast<float>(green / 255.0), static_cast<float>(blue / 255.0));
    DrawTrianglesBeginEnd(part);
}

}  // namespace viewtest
