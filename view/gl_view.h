#pragma once
// Drawing one part of the model with OpenGL: the context set-up, the
// projection and the triangles. Everything here works on the
// OpenGL context that is current on the calling thread; nothing here knows
// about Qt or about a window. TSimpleWindow (SimpleWindow.h) supplies the
// context and presents what these operations draw.
//
// OpenGL results are not checked and no OpenGL error is read: a call that
// OpenGL rejects (glOrtho with Zoom 0) simply leaves the earlier state.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/detail.h"
#include "model/huge_pages.h"
#include "view/occlusion_cull.h"
#include "view/triangle_pack.h"
#include "view/view_geometry.h"
#include "view/view_state.h"

namespace mesharo {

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

// Viewport over width x height, orthographic box of ViewBox (depth +-10000),
// the cleared colour and depth buffers, and the model moved by -Center, then
// turned first by AngleY - 110 degrees about Y and then by AngleX - 150 about
// X, shifted 8 units away from the viewer.
void SetupView(const TViewState& state, int width, int height);

// What the current context's renderer promises the culler: its subpixel
// bits, and the bits of a depth buffer that hides what lies behind (0 where
// the depth test cannot be relied on for that: no buffer, the test off,
// depth not written, or a test other than "less" or "less or equal"). None
// where the culler cannot tell which triangles show: several samples a pixel
// make fragments away from pixel centres. Read once per drawing of the
// model, not per part.
std::optional<TRasterRules> ContextCullRules();

// True when index names a part of the model (0 <= index < DetailCount and
// the part exists in Details).
bool NamesPart(const TModel& model, int32_t index);

// The triangles of a part packed once (PackSplit: the floats PackTriangles
// gives, normals apart from corners), kept between drawings: turning the
// view or zooming converts no double again, and no second copy of the
// triangles is kept for drawing: the ones to send are laid out from it
// piece by piece. Each
// drawing sends, as vertex arrays with glDrawArrays(GL_TRIANGLES), the
// triangles that VisibleTriangles keeps for the view, in their order, with
// the rules of the current context's renderer (ContextCullRules). A renderer
// with several samples per pixel gets every triangle. The culling runs on a
// CullSchedule: big parts on two cores, and the kept triangles go to the
// renderer in flushed pieces so that its own threads draw while the rest is
// sent.
//
// The packing is reused while the model's revision (TModel::Revision) and
// the part's index are those it was packed for: whoever changes the model
// gives it a new revision, so nothing here compares triangles. The colour is
// not packed: it is read at every drawing.
//
// No OpenGL object is kept: the cache may be used with any context.
class TTriangleCache {
public:
    TTriangleCache();
    ~TTriangleCache();
    TTriangleCache(const TTriangleCache&) = delete;
    TTriangleCache& operator=(const TTriangleCache&) = delete;

    // Sends the first CompleteTriangles(part) triangles of part `index` of
    // the model (NamesPart), packing first when needed, as seen on a width x
    // height view with this state. Needs a current context; colour and
    // matrices are the caller's (SetupView with the same state and size).
    // Culls with the context's rules on a schedule of the cache's own, made
    // at the first drawing that needs one.
    void Draw(const TModel& model, size_t index, const TViewState& state, int width, int height);
    // The same with the rules read already (none: every triangle is sent)
    // and a schedule that several caches share, so that a model of many
    // parts takes its work space and its helper thread once.
    void Draw(const TModel& model, size_t index, const TViewState& state, int width, int height,
              const std::optional<TRasterRules>& rules, CullSchedule& schedule);

    // How often the part was packed (for tests of the reuse).
    uint64_t PackCount() const { return m_packCount; }

    // How many triangles the last Draw sent to OpenGL.
    size_t SentTriangles() const { return m_sent; }

    // The bytes this cache holds between drawings: the part once (normals
    // and corners, 48 a triangle), the kept triangles' indices (4), the
    // culler's work space where it has its own schedule, and a small staging
    // room.
    size_t HeldBytes() const;

private:
    class Sender;
    void Pack(const TDetail& part, size_t count);
    void Send(const float* floats, size_t triangles);
    // Triangles [first, last), or those `which` names, laid out as OpenGL
    // receives them piece by piece through the staging room, and sent.
    void SendRange(size_t first, size_t last);
    void SendKept(const uint32_t* which, size_t n);
    float* staging();

    // Triangles laid out for OpenGL at a time: 288 KiB.
    static constexpr size_t kStagingTriangles = 4096;

    // Room for the indices of the kept triangles of one side of the cut;
    // filled anew at every drawing, never cleared (only the part written is
    // touched).
    struct Kept {
        std::unique_ptr<uint32_t[]> indices;
        size_t room = 0;  // in triangles
    };

    // The part, once: normals (three floats a triangle) and corners as
    // SplitCorners lays them out, which the culler reads and from which the
    // triangles OpenGL receives are laid out.
    TFloatBuffer m_normals;
    TFloatBuffer m_corners;
    double m_extent = 0.0;
    // What the packing was made of: the model's revision and the part.
    uint64_t m_revision = 0;
    size_t m_index = 0;
    size_t m_count = 0;
    size_t m_split = 0;  // where the culler cuts the part (CullSplit)
    bool m_valid = false;
    uint64_t m_packCount = 0;
    Kept m_kept[2];
    std::unique_ptr<float[]> m_staging;
    size_t m_stagingTriangles = 0;  // what m_staging holds
    // The culler's own schedule, made at the first drawing that shares none.
    std::unique_ptr<CullSchedule> m_schedule;
    size_t m_sent = 0;
};

// Steps 2 to 4 of drawing part `index` of the model, which the caller has
// found (NamesPart): SetupView, the part's colour as glColor3f(red/255,
// green/255, blue/255), then its triangles through the cache. Presenting the
// frame is the caller's.
void DrawPart(const TModel& model, size_t index, const TViewState& state, int width, int height, TTriangleCache& cache);

class TModelCache;
// The same through the model cache: part `index`'s packing there, culled on
// the cache's shared schedule (the window's one-part view).
void DrawPart(const TModel& model, size_t index, const TViewState& state, int width, int height, TModelCache& cache);

// The packed triangles of every part of a model, each part's kept while it
// is drawn, with one culler's schedule for all of them: its work space and
// its helper thread live as long as the cache.
class TModelCache {
public:
    TModelCache();
    ~TModelCache();
    TModelCache(const TModelCache&) = delete;
    TModelCache& operator=(const TModelCache&) = delete;

    // The cache of part `index`, made when there is none yet.
    TTriangleCache& ofPart(size_t index);
    // That cache, or nullptr.
    const TTriangleCache* find(size_t index) const;
    // Gives back the packings of every part but `index` (one-part drawing).
    void keepOnly(size_t index);
    // Gives back the packings of parts from `count` on.
    void keepParts(size_t count);
    // Packings made over every part's cache (for tests of the reuse).
    uint64_t PackCount() const;
    // Triangles the last DrawModel sent, over all parts.
    size_t SentTriangles() const;
    // The bytes every part's cache and the shared work space hold.
    size_t HeldBytes() const;
    // The culler's schedule that every part shares.
    CullSchedule& schedule() { return m_schedule; }

private:
    friend void DrawModel(const TModel&, size_t, const TViewState&, int, int, const float[3], TModelCache&);
    std::vector<std::unique_ptr<TTriangleCache>> m_parts;
    CullSchedule m_schedule;
    size_t m_sent = 0;
};

// The whole model: SetupView, then every part with triangles in the order of
// the parts, each in its colour; every part but `chosen` has its colour
// blended half-way towards `background` (red, green, blue in 0..1) so that
// the chosen one stands out. A `chosen` that names no part blends none. Each
// part is culled on its own, with the renderer's rules read once for all.
// Presenting the frame is the caller's.
void DrawModel(const TModel& model, size_t chosen, const TViewState& state, int width, int height,
               const float background[3], TModelCache& cache);

}  // namespace mesharo
