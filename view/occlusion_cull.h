#pragma once
// Occlusion culling of packed triangles (triangle_pack.h) for one view: which
// triangles can change the picture. No OpenGL here: the renderer's promises
// come in as TRasterRules, and the result is the same on every machine and
// at every SIMD width.
//
// A triangle can show only where it covers a pixel centre of the view, or
// comes within a margin of one. The margin (four times the renderer's worst
// rounding of a corner, 1/128 pixel with 8 subpixel bits, plus a millionth of
// the extent in pixels for its float arithmetic) lies far above what the
// renderer may round, and a triangle with a NaN window coordinate is always
// kept. A triangle that covers no pixel centre makes no fragment and changes
// neither colour nor depth.
//
// With a depth buffer, a triangle is culled too where, at every centre it can
// cover, another triangle surely covers that centre (inside it by the margin)
// and lies surely nearer: by a depth margin far above the buffer's step and
// the renderer's rounding. The nearest fragment wins the depth test whatever
// else is drawn, so the hidden triangle never shows.
//
// The work runs in two passes over the triangles. The coarse pass tests the
// screen box of several triangles at once and passes on only those whose box
// holds a pixel centre. The fine pass records, for each of those, the pixel
// centres it may cover with the least depth it can have there (its coverage),
// and lowers the per-pixel depth bound (the farthest the nearest surely drawn
// fragment can lie) where it surely covers a centre. Once every pass over a
// part has run and their depth bounds are merged, KeepVisibleIndices keeps the
// triangles that have a covered centre not behind the depth bound.
//
// CullSchedule runs the passes of a big part in two halves, the second on a
// helper thread that it keeps between drawings, and hands what it keeps to
// the drawing code in pieces, so that the renderer draws while the rest is
// culled.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/huge_pages.h"
#include "view/view_state.h"

namespace mesharo {

// What the culler may rely on of the renderer: how finely it places corners
// (subpixel bits, 4 at least by OpenGL's rules) and how many bits its depth
// buffer has (0: none, or no depth test to rely on).
struct TRasterRules {
    int SubpixelBits = 4;
    int DepthBits = 0;
};

// Of `count` packed triangles (PackTriangles, with its extent), appends to
// `out` the floats of those that can show on a width x height view drawn
// with this state by a renderer with these rules, in their order. Drawing
// only these gives exactly the picture of drawing all; on a fine mesh it
// spares the renderer most of its triangles.
// Returns false, appending nothing, where it cannot tell (a Zoom or an extent
// that is not finite): then every triangle is to be drawn.
bool VisibleTriangles(const float* packed, size_t count, double extent, const TViewState& state, int width, int height,
                      const TRasterRules& rules, std::vector<float>& out);

// How many triangles the passes test at once. Widest is eight where the
// processor has AVX2 and FMA, else four (SSE2, on every x86-64), and one
// elsewhere. Choosing a narrower width lets the tests compare every width on
// any machine; the result is the same at every width.
enum class CullWidth { Widest, Four, One };
void SetCullWidth(CullWidth width);

// Where model points land on the view, in window pixels (x right, y up from
// the lower left corner) and in depth, worked out in double from the same
// rotation that SetupView asks OpenGL for.
struct CullFrame {
    // Model to window pixels (x, y) and to the distance from the viewer in
    // model units (smaller is nearer): three factors and an offset each, as
    // the floats the coarse pass works in.
    float xf[4], yf[4], df[4];
    double margin;  // pixels, see above
    // Whether a nearer triangle surely hides what lies behind it: a depth
    // buffer is there and depth grows with distance. Then depthMargin (model
    // units) lies far above the renderer's rounding and the depth buffer's step.
    bool hides;
    double depthMargin;
    int width, height;
    // The margin rounded up and the depth margin, as floats for the same work.
    float marginf, depthMarginf;
};

// The frame of a view, for a part of this extent. False where the culler
// cannot tell (see VisibleTriangles).
bool MakeCullFrame(const TViewState& state, int width, int height, double extent, const TRasterRules& rules,
                   CullFrame& frame);

// That a triangle may put a fragment on a pixel centre, and the least depth
// it can have there. kAnyPixel marks a triangle kept whatever lies in front.
constexpr uint32_t kAnyPixel = 0xFFFFFFFFu;
struct Coverage {
    uint32_t triangle;
    uint32_t pixel;  // y * width + x
    float nearest;
};

// The passes over a run of triangles on one thread: their coverage, in the
// order of the triangles, and the depth bound of every pixel. Kept between
// drawings so that its memory is taken once.
struct CullRun {
    std::vector<Coverage> coverage;
    TFloatBuffer depthBound;  // per pixel; sized and read only where the frame hides
    // Empties the run for the frame.
    void Start(const CullFrame& frame);
};

// The coarse and the fine pass over triangles [first, last) of a part of
// `count` (corners as SplitCorners lays them out), added to the run.
void CoverTriangles(const float* corners, size_t count, size_t first, size_t last, const CullFrame& frame,
                    CullRun& run);

// Takes the nearer depth bound of another run into the first.
void MergeDepthBounds(CullRun& into, const CullRun& from);

// Writes to `out`, in order, the indices of the triangles of coverage
// [from, to) (whole triangles only) that cover a pixel centre not behind the
// depth bound of the merged runs; gives how many. A triangle that is culled
// lies behind a surely drawn fragment at every centre it can cover, so it
// never shows and the picture stays the same.
size_t KeepVisibleIndices(const Coverage* from, const Coverage* to, const float* depthBound, uint32_t* out);

// Where a part of `count` triangles is cut for CullSchedule: triangles
// [0, split) are culled on the calling thread and [split, count) on the
// helper. `count` itself where the part is culled whole: below kSplitFrom
// triangles, or on a machine of one core.
size_t CullSplit(size_t count);

// One part as CullSchedule reads it: normals and corners as PackSplit keeps
// them, where it is cut (CullSplit, or any cut up to count), and room for
// the indices of the kept triangles on each side of the cut (split and
// count - split of them).
struct CullPart {
    const float* normals = nullptr;
    const float* corners = nullptr;
    size_t count = 0;
    size_t split = 0;
    uint32_t* keptFirst = nullptr;
    uint32_t* keptSecond = nullptr;
};

// Where CullSchedule hands the kept triangles, in their order: the drawing
// code, which the culler knows nothing of.
class KeptSink {
public:
    // Triangles `which[0..n)` of the part, for the sink to lay out.
    virtual void send(const uint32_t* which, size_t n) = 0;
    // n triangles laid out already, as GatherTriangles lays them out.
    virtual void sendLaidOut(const float* triangles, size_t n) = 0;
    // A piece is complete: the renderer may start on what it has.
    virtual void flush() = 0;

protected:
    ~KeptSink() = default;
};

// The culling of parts, one after the other, with the work space kept
// between drawings so that its memory is taken once, and one helper thread,
// started at the first part that is cut and kept until the schedule goes
// (its destructor stops and joins it). A part that is cut is culled as two
// halves side by side; then, with the depth bounds of both merged, the
// first half's kept triangles go to the sink in four flushed pieces while
// the helper picks the second half's and lays out up to kSecondRoom of them,
// which follow in four flushed pieces. A part that is not cut is culled
// here and sent in one go. Where no thread can be started, the calling
// thread does the helper's work after its own, and the next part tries
// again; the triangles and their order are the same either way.
//
// One thread drives a schedule at a time. What the helper throws (memory)
// cull throws once both sides are done.
class CullSchedule {
public:
    CullSchedule();
    ~CullSchedule();
    CullSchedule(const CullSchedule&) = delete;
    CullSchedule& operator=(const CullSchedule&) = delete;

    // Culls `part` for the frame and hands the kept triangles to `sink`, in
    // their order; gives how many.
    size_t cull(const CullPart& part, const CullFrame& frame, KeptSink& sink);

    // Whether the helper thread runs.
    bool hasHelper() const { return m_helper != nullptr; }

    // The bytes of the work space: both halves' runs and the laid-out room.
    size_t heldBytes() const;

    // The most kept triangles of the second half that the helper lays out
    // (4.5 MiB at most; as much as it kept).
    static constexpr size_t kSecondRoom = 65536;

private:
    class Helper;
    // Runs `helped` on the helper while `own` runs here, or both here (own
    // first) where no helper can be had; returns when both are done.
    template <class Helped, class Own>
    void beside(Helped& helped, Own& own);

    CullRun m_runs[2];
    std::vector<float> m_second;  // the second half's kept triangles, laid out
    std::unique_ptr<Helper> m_helper;
};

}  // namespace mesharo
