#pragma once
// Drawing one part of the model with OpenGL: the view state, the context
// set-up, the projection and the triangles. Everything here works on the
// OpenGL context that is current on the calling thread; nothing here knows
// about Qt or about a window. TSimpleWindow (SimpleWindow.h) supplies the
// context and presents what these operations draw.
//
// OpenGL results are not checked and no OpenGL error is read: a call that
// OpenGL rejects (glOrtho with Zoom 0) simply leaves the earlier state.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "model/detail.h"

namespace mesharo {

// What the view shows and how. The defaults are the state of a freshly
// created main window: Zoom 200, both angles 0, no part shown, no drawing yet.
struct TViewState {
    double Zoom = 200.0;       // half the width and height of the visible box, model units; any value
    double AngleX = 0.0;       // degrees about X, the horizontal scroll bar (0..360)
    double AngleY = 0.0;       // degrees about Y, the vertical scroll bar (0..360)
    int32_t ShownDetail = -1;  // index into Details of the shown part; -1 while none was shown
    bool ViewReady = false;    // true once Open or Next has run; RefreshView draws only then
};

// Splits a packed display colour (red bits 0-7, green 8-15, blue 16-23, top
// byte 24-31). Done by truncating division and wrapping 32-bit differences,
// each result kept as its lowest 8 bits, so that every 32-bit value, negative
// ones included, splits the one defined way; for 0..16777215 it is plain bit
// extraction with top 0.
void UnpackColor(int32_t value, uint8_t& red, uint8_t& green, uint8_t& blue, uint8_t& top);

// The state every drawing relies on: clear colour grey 0.7 (as single), and
// colour material, normalisation, lighting, light 0 and the depth test
// enabled, in that order. Nothing else is touched, so OpenGL's initial light
// and material values make the picture.
void InitGL();

// Viewport over width x height, orthographic box of +-Zoom (depth +-10000),
// the cleared colour and depth buffers, and the model turned first by
// AngleY - 110 degrees about Y and then by AngleX - 150 about X, shifted 8
// units away from the viewer.
void SetupView(const TViewState& state, int width, int height);

// How many triangles of a part can be drawn: TriangleCount, or fewer where
// one of Normals, VertexA, VertexB, VertexC is shorter (a part cut short by
// a failed import draws only its complete triangles). Never negative.
size_t DrawableTriangles(const TDetail& part);

// True when index names a part of the model (0 <= index < DetailCount and
// the part exists in Details).
bool NamesPart(const TModel& model, int32_t index);

// The first `count` triangles of a part as OpenGL receives them: per triangle
// three corners of six floats, the triangle's normal then the corner (A, B,
// C), every double narrowed to the nearest float. That is exactly what one
// glBegin / glNormal3f / glVertex3f x 3 / glEnd per triangle sends, in the
// same order, so drawing these floats as GL_TRIANGLES gives the same picture.
// count must not exceed DrawableTriangles(part). Gives the extent of the
// corners: the largest |x| + |y| + |z| of any packed corner (infinite when a
// corner is not finite), which VisibleTriangles needs.
double PackTriangles(const TDetail& part, size_t count, std::vector<float>& out);

// What the sifting below may rely on of the renderer: how finely it places
// corners (subpixel bits, 4 at least by OpenGL's rules) and how many bits its
// depth buffer has (0: none, or no depth test to rely on).
struct TRasterRules {
    int SubpixelBits = 4;
    int DepthBits = 0;
};

// Of `count` packed triangles (PackTriangles, with its extent), appends to
// `out` the floats of those that can show on a width x height view drawn
// with this state by a renderer with these rules, in their order.
//
// A triangle can show only where it holds a pixel centre of the view, or
// comes within a margin of one. The margin (four times the renderer's worst
// rounding of a corner, 1/128 pixel with 8 subpixel bits, plus a millionth
// of the extent in pixels for its float arithmetic) lies far above what the
// renderer may round, and a triangle with a NaN window coordinate is always
// kept. A triangle that holds no pixel centre makes no fragment and changes
// neither colour nor depth.
//
// With a depth buffer, a triangle is dropped too where, at every centre it
// can reach, another triangle surely covers that centre (inside it by the
// margin) and lies surely nearer: by a depth margin far above the buffer's
// step and the renderer's rounding. The nearest fragment wins the depth test
// whatever else is drawn, so the hidden triangle never shows.
//
// Drawing only the kept triangles gives exactly the picture of drawing all;
// on a fine mesh it spares the renderer most of its triangles.
// Returns false, appending nothing, where it cannot tell (a Zoom or an extent
// that is not finite): then every triangle is to be drawn.
bool VisibleTriangles(const float* packed, size_t count, double extent, const TViewState& state,
                      int width, int height, const TRasterRules& rules, std::vector<float>& out);

// The sifting works on several triangles at once, eight where the processor
// has AVX2, else four. Limiting it to four lets the tests check both ways on
// any machine; the result is the same either way.
void LimitSiftingToFourLanes(bool limit);

// A float buffer for big packed parts: whole pages, backed by huge pages
// where the system offers them, so that filling it takes few page faults.
template <class T>
struct TBigAllocator {
    using value_type = T;
    TBigAllocator() = default;
    template <class U>
    TBigAllocator(const TBigAllocator<U>&) {}
    T* allocate(size_t n);
    void deallocate(T* p, size_t n);
    // Growing the buffer leaves the new floats unset: they are written next.
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const TBigAllocator<U>&) const { return true; }
};
using TFloatBuffer = std::vector<float, TBigAllocator<float>>;

// The triangles of a part packed for OpenGL (PackTriangles), kept between
// drawings: turning the view or zooming converts no double again. Each
// drawing sends, as vertex arrays with glDrawArrays(GL_TRIANGLES), the
// triangles that VisibleTriangles keeps for the view, in their order, with
// the rules of the current context's renderer (its subpixel bits, its depth
// buffer if the depth test is on). A renderer with several samples per pixel
// gets every triangle. Big parts are sifted on two cores, and the kept
// triangles go to the renderer in flushed pieces so that its own threads
// draw while the rest is sent.
//
// The packing is reused while the drawn part is the same object with the same
// list storage and sizes and the same values at a few hundred triangles spread
// over the part (freed and refilled lists often get the same storage back, so
// that check catches a new model that Invalidate() was not told about). Call
// Invalidate() whenever the geometry lists of the model may have changed
// (after every import, also a failed one): an edit in place between the
// checked triangles is seen only through it. Renaming a part or changing its
// Color needs no Invalidate(): the colour is not packed.
//
// No OpenGL object is kept: the cache may be used with any context.
class TTriangleCache {
public:
    TTriangleCache();
    ~TTriangleCache();
    TTriangleCache(const TTriangleCache&) = delete;
    TTriangleCache& operator=(const TTriangleCache&) = delete;

    // The geometry may have changed: pack anew at the next drawing.
    void Invalidate();

    // Sends the first DrawableTriangles(part) triangles of the part, packing
    // first when needed, as seen on a width x height view with this state.
    // Needs a current context; colour and matrices are the caller's
    // (SetupView with the same state and size).
    void Draw(const TDetail& part, const TViewState& state, int width, int height);

    // How often the part was packed (for tests of the reuse).
    uint64_t PackCount() const { return m_packCount; }

    // How many triangles the last Draw sent to OpenGL.
    size_t SentTriangles() const { return m_sent; }

private:
    bool IsPackedFor(const TDetail& part, size_t count) const;
    void Pack(const TDetail& part, size_t count);
    static void TakeSamples(const TDetail& part, size_t count, std::vector<TVec3>& out);
    void Send(const float* floats, size_t triangles);

    // Room for the kept triangles of one half of the part; filled anew at
    // every drawing, never cleared (only the part written is touched).
    struct Kept {
        std::unique_ptr<float[]> floats;
        size_t room = 0;  // in triangles
    };
    // The sifting's work space (gl_view.cpp).
    struct SiftState;

    TFloatBuffer m_packed;
    // The corners once more, one array per corner and axis (A.x of every
    // triangle, then A.y, ... C.z): what the sifting reads, in a layout that
    // lets the processor work on several triangles at once.
    TFloatBuffer m_corners;
    double m_extent = 0.0;
    const TDetail* m_part = nullptr;
    const TVec3* m_lists[4] = {nullptr, nullptr, nullptr, nullptr};
    size_t m_count = 0;
    std::vector<TVec3> m_samples;  // normal and corners of the checked triangles
    bool m_valid = false;
    uint64_t m_packCount = 0;
    Kept m_kept[2];
    std::unique_ptr<SiftState> m_sift;
    size_t m_sent = 0;
};

// Steps 2 to 4 of drawing a part that the caller has found (NamesPart):
// SetupView, the part's colour as glColor3f(red/255, green/255, blue/255),
// then its triangles through the cache. Presenting the frame is the caller's.
void DrawPart(const TDetail& part, const TViewState& state, int width, int height,
              TTriangleCache& cache);

}  // namespace mesharo
