#include "view/gl_view.h"

#include <GL/gl.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <thread>

namespace mesharo {

namespace {

// 32-bit signed arithmetic that wraps around instead of overflowing.
int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
uint8_t lowByte(int32_t v) { return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFFu); }

// Floats per corner (normal + position) and per triangle.
constexpr size_t kCornerFloats = 6;
constexpr size_t kTriangleFloats = 3 * kCornerFloats;

// Parts from this many triangles on are packed and sifted by two threads.
constexpr size_t kSplitFrom = 1u << 16;

bool twoCores() { return std::thread::hardware_concurrency() >= 2; }

// Packs triangles [first, last) and gives their extent.
double packRange(const TDetail& part, size_t first, size_t last, float* out) {
    const TVec3* normals = part.Normals.data();
    const TVec3* corners[3] = {part.VertexA.data(), part.VertexB.data(), part.VertexC.data()};
    float* o = out + first * kTriangleFloats;
    float extent = 0.0f;
    for (size_t t = first; t < last; ++t) {
        const float nx = static_cast<float>(normals[t].x);
        const float ny = static_cast<float>(normals[t].y);
        const float nz = static_cast<float>(normals[t].z);
        for (const TVec3* list : corners) {
            const float x = static_cast<float>(list[t].x);
            const float y = static_cast<float>(list[t].y);
            const float z = static_cast<float>(list[t].z);
            o[0] = nx;
            o[1] = ny;
            o[2] = nz;
            o[3] = x;
            o[4] = y;
            o[5] = z;
            o += kCornerFloats;
            // A NaN must not hide in max(): it makes the extent infinite.
            const float size = std::abs(x) + std::abs(y) + std::abs(z);
            extent = size <= extent ? extent : (size > extent ? size : std::numeric_limits<float>::infinity());
        }
    }
    return extent;
}

void splitCorners(const float* packed, size_t count, size_t first, size_t last, float* corners);

// Packs the part into `out` and, where `corners` is given, its per-axis copy.
double packInto(const TDetail& part, size_t count, float* out, float* corners) {
    auto range = [&](size_t first, size_t last) {
        const double extent = packRange(part, first, last, out);
        if (corners != nullptr) splitCorners(out, count, first, last, corners);
        return extent;
    };
    if (count < kSplitFrom || !twoCores()) return range(0, count);
    // Narrowing is memory-bound; two halves run side by side. Each float
    // depends only on its own double, so the split cannot change a value.
    const size_t half = count / 2;
    double firstExtent = 0.0;
    std::thread worker([&] { firstExtent = range(0, half); });
    const double secondExtent = range(half, count);
    worker.join();
    return std::max(firstExtent, secondExtent);
}

// Where model points land on the view, in window pixels (x right, y up from
// the lower left corner), worked out in double from the same rotation that
// SetupView asks OpenGL for.
struct Frame {
    double xRow[3], yRow[3];  // model -> window pixels, without the offsets
    double xOffset, yOffset;
    double margin;            // pixels, see VisibleTriangles
    int width, height;
};

bool frameOf(const TViewState& state, int width, int height, double extent, Frame& frame) {
    // OpenGL refuses glOrtho with Zoom 0 and keeps the identity projection,
    // which maps x and y as a box of +-1 does.
    const double zoom = state.Zoom == 0.0 ? 1.0 : state.Zoom;
    const double kx = width / (2.0 * zoom), ky = height / (2.0 * zoom);
    const double pixelsPerUnit = std::max(std::abs(kx), std::abs(ky));
    if (!std::isfinite(zoom) || !std::isfinite(pixelsPerUnit) || !std::isfinite(extent) || width <= 0 ||
        height <= 0)
        return false;
    constexpr double kRadians = 3.14159265358979323846 / 180.0;
    const double ax = static_cast<float>(state.AngleX + static_cast<double>(-150.0f)) * kRadians;
    const double ay = static_cast<float>(state.AngleY + static_cast<double>(-110.0f)) * kRadians;
    const double sx = std::sin(ax), cx = std::cos(ax), sy = std::sin(ay), cy = std::cos(ay);
    // eye = RotX(ax) * RotY(ay) * p; the shift by -8 only moves depth.
    const double eyeX[3] = {cy, 0.0, sy};
    const double eyeY[3] = {sx * sy, cx, -sx * cy};
    // Orthographic box +-zoom, then the viewport: window = (eye / zoom + 1) * size / 2.
    for (int i = 0; i < 3; ++i) {
        frame.xRow[i] = eyeX[i] * kx;
        frame.yRow[i] = eyeY[i] * ky;
    }
    frame.xOffset = width / 2.0;
    frame.yOffset = height / 2.0;
    frame.width = width;
    frame.height = height;
    // The renderer computes in floats (relative error a few 1e-7 of the
    // magnitudes involved) and snaps corners to a fraction of a pixel; the
    // margin is several times both.
    const double largest = (extent + 8.0) * pixelsPerUnit + std::max(width, height);
    frame.margin = 1.0 / 16.0 + 1e-6 * largest;
    return std::isfinite(frame.margin);
}

// floor and ceil for values well inside the int range, without a library call.
int floorInt(double v) {
    const int i = static_cast<int>(v);
    return i - (static_cast<double>(i) > v);
}
int ceilInt(double v) {
    const int i = static_cast<int>(v);
    return i + (static_cast<double>(i) < v);
}

// True when the pixel centre (px, py) is inside the triangle or within
// `margin` pixels of it, whatever the triangle's winding.
bool nearTriangle(const double wx[3], const double wy[3], double px, double py, double margin) {
    bool allAbove = true, allBelow = true;
    for (int i = 0; i < 3; ++i) {
        const int j = i == 2 ? 0 : i + 1;
        const double dx = wx[j] - wx[i], dy = wy[j] - wy[i];
        // Twice the signed area: the edge's length times the distance to it.
        const double side = dx * (py - wy[i]) - dy * (px - wx[i]);
        const double tolerance = margin * (std::abs(dx) + std::abs(dy));  // length <= |dx| + |dy|
        allAbove = allAbove && side >= -tolerance;
        allBelow = allBelow && side <= tolerance;
    }
    return allAbove || allBelow;
}

// Whether a triangle, given by its window corners, can make a fragment.
bool reachesACentre(const double wx[3], const double wy[3], const Frame& frame) {
    const double m = frame.margin;
    const double xLo = std::min(std::min(wx[0], wx[1]), wx[2]) - m - 0.5;
    const double xHi = std::max(std::max(wx[0], wx[1]), wx[2]) + m - 0.5;
    const double yLo = std::min(std::min(wy[0], wy[1]), wy[2]) - m - 0.5;
    const double yHi = std::max(std::max(wy[0], wy[1]), wy[2]) + m - 0.5;
    // Far outside the int range, or NaN (every comparison false): keep it.
    constexpr double kFar = 1e9;
    if (!(xLo > -kFar && xHi < kFar && yLo > -kFar && yHi < kFar)) {
        return !(xHi < 0.0 || yHi < 0.0 || xLo > frame.width - 1.0 || yLo > frame.height - 1.0);
    }
    // The pixel centres i + 0.5 with the box widened by the margin.
    const int x0 = std::max(ceilInt(xLo), 0), x1 = std::min(floorInt(xHi), frame.width - 1);
    const int y0 = std::max(ceilInt(yLo), 0), y1 = std::min(floorInt(yHi), frame.height - 1);
    if (x0 > x1 || y0 > y1) return false;
    constexpr int kLookAtMost = 16;
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > kLookAtMost) return true;  // big: it surely reaches one
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (nearTriangle(wx, wy, x + 0.5, y + 0.5, m)) return true;
    return false;
}

// The corners of triangles [first, last) one array per corner and axis, for
// a part of `count` triangles (see TTriangleCache::m_corners).
void splitCorners(const float* packed, size_t count, size_t first, size_t last, float* corners) {
    for (size_t t = first; t < last; ++t)
        for (size_t c = 0; c < 3; ++c)
            for (size_t axis = 0; axis < 3; ++axis)
                corners[(c * 3 + axis) * count + t] = packed[t * kTriangleFloats + c * kCornerFloats + 3 + axis];
}

// A first look at a block of triangles, in floats and several at a time:
// marks those whose box, widened by twice the margin, holds a pixel centre of
// the view. Every triangle that the exact look below would keep is marked
// (the float rounding here is far inside the extra margin).
void markCandidates(const float* corners, size_t count, size_t first, size_t n, const Frame& frame,
                    uint8_t* marked, float (*window)[6]) {
    const float* ax = corners + 0 * count + first;
    const float* ay = corners + 1 * count + first;
    const float* az = corners + 2 * count + first;
    const float* bx = corners + 3 * count + first;
    const float* by = corners + 4 * count + first;
    const float* bz = corners + 5 * count + first;
    const float* cx = corners + 6 * count + first;
    const float* cy = corners + 7 * count + first;
    const float* cz = corners + 8 * count + first;
    const float x0 = static_cast<float>(frame.xRow[0]), x1 = static_cast<float>(frame.xRow[1]),
                x2 = static_cast<float>(frame.xRow[2]), xo = static_cast<float>(frame.xOffset);
    const float y0 = static_cast<float>(frame.yRow[0]), y1 = static_cast<float>(frame.yRow[1]),
                y2 = static_cast<float>(frame.yRow[2]), yo = static_cast<float>(frame.yOffset);
    const float widen = static_cast<float>(2.0 * frame.margin);
    // Boxes beyond this lie far outside the view; clamping keeps the
    // conversions to int defined.
    constexpr float kFar = 1e8f;
    const int lastColumn = frame.width - 1, lastRow = frame.height - 1;
    for (size_t i = 0; i < n; ++i) {
        const float wax = x0 * ax[i] + x1 * ay[i] + x2 * az[i] + xo;
        const float wbx = x0 * bx[i] + x1 * by[i] + x2 * bz[i] + xo;
        const float wcx = x0 * cx[i] + x1 * cy[i] + x2 * cz[i] + xo;
        const float way = y0 * ax[i] + y1 * ay[i] + y2 * az[i] + yo;
        const float wby = y0 * bx[i] + y1 * by[i] + y2 * bz[i] + yo;
        const float wcy = y0 * cx[i] + y1 * cy[i] + y2 * cz[i] + yo;
        window[i][0] = wax;
        window[i][1] = wbx;
        window[i][2] = wcx;
        window[i][3] = way;
        window[i][4] = wby;
        window[i][5] = wcy;
        float xLo = (wax < wbx ? wax : wbx), xHi = (wax > wbx ? wax : wbx);
        xLo = (xLo < wcx ? xLo : wcx) - widen - 0.5f;
        xHi = (xHi > wcx ? xHi : wcx) + widen - 0.5f;
        float yLo = (way < wby ? way : wby), yHi = (way > wby ? way : wby);
        yLo = (yLo < wcy ? yLo : wcy) - widen - 0.5f;
        yHi = (yHi > wcy ? yHi : wcy) + widen - 0.5f;
        xLo = xLo < -kFar ? -kFar : (xLo > kFar ? kFar : xLo);
        xHi = xHi < -kFar ? -kFar : (xHi > kFar ? kFar : xHi);
        yLo = yLo < -kFar ? -kFar : (yLo > kFar ? kFar : yLo);
        yHi = yHi < -kFar ? -kFar : (yHi > kFar ? kFar : yHi);
        // ceil of the low ends and floor of the high ends: the first and
        // last pixel centre within the box.
        const int xt0 = static_cast<int>(xLo), xt1 = static_cast<int>(xHi);
        const int yt0 = static_cast<int>(yLo), yt1 = static_cast<int>(yHi);
        int firstColumn = xt0 + (static_cast<float>(xt0) < xLo ? 1 : 0);
        int lastColumnIn = xt1 - (static_cast<float>(xt1) > xHi ? 1 : 0);
        int firstRow = yt0 + (static_cast<float>(yt0) < yLo ? 1 : 0);
        int lastRowIn = yt1 - (static_cast<float>(yt1) > yHi ? 1 : 0);
        firstColumn = firstColumn < 0 ? 0 : firstColumn;
        firstRow = firstRow < 0 ? 0 : firstRow;
        lastColumnIn = lastColumnIn > lastColumn ? lastColumn : lastColumnIn;
        lastRowIn = lastRowIn > lastRow ? lastRow : lastRowIn;
        marked[i] = static_cast<uint8_t>((firstColumn <= lastColumnIn) & (firstRow <= lastRowIn));
    }
}

// Copies the kept triangles of [first, last) to `out`; gives how many.
// `corners` is the per-axis copy of the packed corners (splitCorners). The
// window positions come from the first look, in floats: their rounding, like
// the renderer's own, lies well inside the margin.
size_t keepRange(const float* packed, const float* corners, size_t count, size_t first, size_t last,
                 const Frame& frame, float* out) {
    constexpr size_t kBlock = 512;
    uint8_t marked[kBlock];
    float window[kBlock][6];
    size_t kept = 0;
    for (size_t block = first; block < last; block += kBlock) {
        const size_t n = std::min(kBlock, last - block);
        markCandidates(corners, count, block, n, frame, marked, window);
        for (size_t i = 0; i < n; ++i) {
            if (!marked[i]) continue;
            const double wx[3] = {window[i][0], window[i][1], window[i][2]};
            const double wy[3] = {window[i][3], window[i][4], window[i][5]};
            if (reachesACentre(wx, wy, frame)) {
                std::memcpy(out + kept * kTriangleFloats, packed + (block + i) * kTriangleFloats,
                            kTriangleFloats * sizeof(float));
                ++kept;
            }
        }
    }
    return kept;
}

}  // namespace

template <class T>
T* TBigAllocator<T>::allocate(size_t n) {
    constexpr size_t kHugePage = size_t{2} << 20;
    const size_t bytes = n * sizeof(T);
    if (bytes < 4 * kHugePage) return static_cast<T*>(::operator new(bytes));
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (p == nullptr) throw std::bad_alloc();
    // A hint only: where huge pages are not to be had, nothing changes.
    madvise(p, rounded, MADV_HUGEPAGE);
    return static_cast<T*>(p);
}

template <class T>
void TBigAllocator<T>::deallocate(T* p, size_t n) {
    constexpr size_t kHugePage = size_t{2} << 20;
    if (n * sizeof(T) < 4 * kHugePage)
        ::operator delete(p);
    else
        std::free(p);
}

template struct TBigAllocator<float>;

void UnpackColor(int32_t value, uint8_t& red, uint8_t& green, uint8_t& blue, uint8_t& top) {
    constexpr int32_t k24 = 1 << 24;
    constexpr int32_t k16 = 1 << 16;
    constexpr int32_t k8 = 1 << 8;
    // C++ division truncates toward zero, as the packed colour's rule wants.
    top = lowByte(value / k24);
    const int32_t withoutTop = wrapSub(value, wrapMul(top, k24));
    blue = lowByte(withoutTop / k16);
    const int32_t withoutBlue = wrapSub(withoutTop, wrapMul(blue, k16));
    green = lowByte(withoutBlue / k8);
    red = lowByte(value);
}

void InitGL() {
    glClearColor(0.7f, 0.7f, 0.7f, 1.0f);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_NORMALIZE);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
}

void SetupView(const TViewState& state, int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // With Zoom 0 OpenGL refuses the box and the identity projection stays.
    glOrtho(-state.Zoom, state.Zoom, -state.Zoom, state.Zoom, -10000.0, 10000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glTranslatef(0.0f, 0.0f, -8.0f);
    // The angle is formed in double from the double angle and the single
    // constant, then passed as a single.
    glRotatef(static_cast<float>(state.AngleX + static_cast<double>(-150.0f)), 1.0f, 0.0f, 0.0f);
    glRotatef(static_cast<float>(state.AngleY + static_cast<double>(-110.0f)), 0.0f, 1.0f, 0.0f);
}

size_t DrawableTriangles(const TDetail& part) {
    if (part.TriangleCount <= 0) return 0;
    return std::min({static_cast<size_t>(part.TriangleCount), part.Normals.size(),
                     part.VertexA.size(), part.VertexB.size(), part.VertexC.size()});
}

bool NamesPart(const TModel& model, int32_t index) {
    return index >= 0 && index < model.DetailCount &&
           static_cast<size_t>(index) < model.Details.size();
}

double PackTriangles(const TDetail& part, size_t count, std::vector<float>& out) {
    out.resize(count * kTriangleFloats);
    return packInto(part, count, out.data(), nullptr);
}

bool VisibleTriangles(const float* packed, size_t count, double extent, const TViewState& state,
                      int width, int height, std::vector<float>& out) {
    Frame frame{};
    if (!frameOf(state, width, height, extent, frame)) return false;
    TFloatBuffer corners;
    corners.resize(count * 9);
    splitCorners(packed, count, 0, count, corners.data());
    // Room for all, touched only as far as it is written.
    TFloatBuffer room;
    room.resize(count * kTriangleFloats);
    const size_t kept = keepRange(packed, corners.data(), count, 0, count, frame, room.data());
    out.insert(out.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(kept * kTriangleFloats));
    return true;
}

void TTriangleCache::Invalidate() { m_valid = false; }

// Triangles checked for a changed model: spread evenly, first and last included.
constexpr size_t kSampledTriangles = 257;

void TTriangleCache::TakeSamples(const TDetail& part, size_t count, std::vector<TVec3>& out) {
    out.clear();
    if (count == 0) return;
    const size_t samples = std::min(count, kSampledTriangles);
    for (size_t i = 0; i < samples; ++i) {
        const size_t t = samples == 1 ? 0 : i * (count - 1) / (samples - 1);
        out.push_back(part.Normals[t]);
        out.push_back(part.VertexA[t]);
        out.push_back(part.VertexB[t]);
        out.push_back(part.VertexC[t]);
    }
}

bool TTriangleCache::IsPackedFor(const TDetail& part, size_t count) const {
    if (!(m_valid && m_part == &part && m_count == count && m_lists[0] == part.Normals.data() &&
          m_lists[1] == part.VertexA.data() && m_lists[2] == part.VertexB.data() &&
          m_lists[3] == part.VertexC.data()))
        return false;
    std::vector<TVec3> now;
    TakeSamples(part, count, now);
    // Bit for bit, so that a NaN compares equal to itself.
    return now.size() == m_samples.size() &&
           std::memcmp(now.data(), m_samples.data(), now.size() * sizeof(TVec3)) == 0;
}

void TTriangleCache::Pack(const TDetail& part, size_t count) {
    // Give the old packing back before taking room for the new one.
    TFloatBuffer().swap(m_packed);
    TFloatBuffer().swap(m_corners);
    m_packed.resize(count * kTriangleFloats);
    m_corners.resize(count * 9);
    m_extent = packInto(part, count, m_packed.data(), m_corners.data());
    TakeSamples(part, count, m_samples);
    m_part = &part;
    m_count = count;
    m_lists[0] = part.Normals.data();
    m_lists[1] = part.VertexA.data();
    m_lists[2] = part.VertexB.data();
    m_lists[3] = part.VertexC.data();
    m_valid = true;
    ++m_packCount;
    // Room for the kept triangles, untouched until a drawing writes to it.
    const size_t half = count < kSplitFrom || !twoCores() ? count : count / 2;
    const size_t rooms[2] = {half, count - half};
    for (int i = 0; i < 2; ++i) {
        if (m_kept[i].room < rooms[i] || m_kept[i].room > 2 * rooms[i]) {
            m_kept[i].floats.reset(rooms[i] == 0 ? nullptr : new float[rooms[i] * kTriangleFloats]);
            m_kept[i].room = rooms[i];
        }
        m_kept[i].count = 0;
    }
}

void TTriangleCache::Send(const float* floats, size_t triangles) {
    if (triangles == 0) return;
    const GLsizei stride = static_cast<GLsizei>(kCornerFloats * sizeof(float));
    glNormalPointer(GL_FLOAT, stride, floats);
    glVertexPointer(3, GL_FLOAT, stride, floats + 3);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangles * 3));
}

void TTriangleCache::Draw(const TDetail& part, const TViewState& state, int width, int height) {
    m_sent = 0;
    const size_t count = DrawableTriangles(part);
    if (count == 0) return;
    if (!IsPackedFor(part, count)) Pack(part, count);

    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    Frame frame{};
    if (!frameOf(state, width, height, m_extent, frame)) {
        Send(m_packed.data(), count);
        m_sent = count;
    } else {
        // Each half sifted on its own core; the second half is sent after
        // the first, so the triangles keep their order.
        const size_t half = m_kept[1].room == 0 ? count : m_kept[0].room;
        const float* packed = m_packed.data();
        const float* corners = m_corners.data();
        if (half == count) {
            m_kept[0].count = keepRange(packed, corners, count, 0, count, frame, m_kept[0].floats.get());
        } else {
            std::thread worker([&] {
                m_kept[1].count = keepRange(packed, corners, count, half, count, frame, m_kept[1].floats.get());
            });
            m_kept[0].count = keepRange(packed, corners, count, 0, half, frame, m_kept[0].floats.get());
            worker.join();
        }
        for (const int i : {0, 1}) {
            if (m_kept[i].count == 0) continue;
            Send(m_kept[i].floats.get(), m_kept[i].count);
            m_sent += m_kept[i].count;
        }
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}

void DrawPart(const TDetail& part, const TViewState& state, int width, int height,
              TTriangleCache& cache) {
    SetupView(state, width, height);
    uint8_t red = 0, green = 0, blue = 0, top = 0;
    UnpackColor(part.Color, red, green, blue, top);
    // Each quotient is formed in double and passed as the nearest single.
    glColor3f(static_cast<float>(red / 255.0), static_cast<float>(green / 255.0),
              static_cast<float>(blue / 255.0));
    cache.Draw(part, state, width, height);
}

}  // namespace mesharo
