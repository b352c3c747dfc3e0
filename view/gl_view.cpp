#include "view/gl_view.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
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

void packRange(const TDetail& part, size_t first, size_t last, float* out) {
    const TVec3* normals = part.Normals.data();
    const TVec3* corners[3] = {part.VertexA.data(), part.VertexB.data(), part.VertexC.data()};
    float* o = out + first * kTriangleFloats;
    for (size_t t = first; t < last; ++t) {
        const float nx = static_cast<float>(normals[t].x);
        const float ny = static_cast<float>(normals[t].y);
        const float nz = static_cast<float>(normals[t].z);
        for (const TVec3* list : corners) {
            o[0] = nx;
            o[1] = ny;
            o[2] = nz;
            o[3] = static_cast<float>(list[t].x);
            o[4] = static_cast<float>(list[t].y);
            o[5] = static_cast<float>(list[t].z);
            o += kCornerFloats;
        }
    }
}

// Buffer objects came with OpenGL 1.5; a compatibility context of any later
// version has them too.
bool contextHasBuffers() {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (version == nullptr || version[0] < '0' || version[0] > '9') return false;
    const int major = version[0] - '0';
    if (major > 1) return true;
    return version[1] == '.' && version[2] >= '5' && version[2] <= '9';
}

// Where model points land on the view, in window pixels (x right, y up from
// the lower left corner), worked out in double from the same rotation that
// SetupView asks OpenGL for.
struct WindowMap {
    double xRow[3], yRow[3];  // model -> window pixels, without the offsets
    double xOffset, yOffset;
    double pixelsPerUnit;     // the larger of the two scales
};

WindowMap windowMapOf(const TViewState& state, int width, int height, double zoom) {
    constexpr double kRadians = 3.14159265358979323846 / 180.0;
    const double ax = static_cast<double>(static_cast<float>(state.AngleX + static_cast<double>(-150.0f))) * kRadians;
    const double ay = static_cast<double>(static_cast<float>(state.AngleY + static_cast<double>(-110.0f))) * kRadians;
    const double sx = std::sin(ax), cx = std::cos(ax), sy = std::sin(ay), cy = std::cos(ay);
    // eye = RotX(ax) * RotY(ay) * p; the shift by -8 only moves depth.
    const double eyeX[3] = {cy, 0.0, sy};
    const double eyeY[3] = {sx * sy, cx, -sx * cy};
    // Orthographic box +-zoom, then the viewport: window = (eye / zoom + 1) * size / 2.
    const double kx = width / (2.0 * zoom), ky = height / (2.0 * zoom);
    WindowMap map{};
    for (int i = 0; i < 3; ++i) {
        map.xRow[i] = eyeX[i] * kx;
        map.yRow[i] = eyeY[i] * ky;
    }
    map.xOffset = width / 2.0;
    map.yOffset = height / 2.0;
    map.pixelsPerUnit = std::max(std::abs(kx), std::abs(ky));
    return map;
}

// The pixel centres i + 0.5 (0 <= i < size) within [lo, hi], as a range of
// i; empty (first > last) when there is none. NaN bounds give NaN and so an
// answer that is neither empty nor small: the caller then keeps the triangle.
void centresWithin(double lo, double hi, int size, double& first, double& last) {
    first = std::max(std::ceil(lo - 0.5), 0.0);
    last = std::min(std::floor(hi - 0.5), size - 1.0);
}

// True when the pixel centre (px, py) is inside the triangle or within
// `margin` pixels of it, whatever the triangle's winding.
bool nearTriangle(const double wx[3], const double wy[3], double px, double py, double margin) {
    bool allAbove = true, allBelow = true;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const double dx = wx[j] - wx[i], dy = wy[j] - wy[i];
        // Twice the signed area: the edge's length times the distance to it.
        const double side = dx * (py - wy[i]) - dy * (px - wx[i]);
        const double tolerance = margin * (std::abs(dx) + std::abs(dy));  // length <= |dx| + |dy|
        allAbove = allAbove && side >= -tolerance;
        allBelow = allBelow && side <= tolerance;
    }
    return allAbove || allBelow;
}

// Whether a triangle can make a fragment: a pixel centre of the view lies in
// it or within the margin of it. Big triangles are kept without looking.
bool coversACentre(const double wx[3], const double wy[3], double margin, int width, int height) {
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    centresWithin(std::min({wx[0], wx[1], wx[2]}) - margin, std::max({wx[0], wx[1], wx[2]}) + margin,
                  width, x0, x1);
    centresWithin(std::min({wy[0], wy[1], wy[2]}) - margin, std::max({wy[0], wy[1], wy[2]}) + margin,
                  height, y0, y1);
    if (x0 > x1 || y0 > y1) return false;
    constexpr double kLookAtMost = 16;
    if (!((x1 - x0 + 1) * (y1 - y0 + 1) <= kLookAtMost)) return true;  // big, or NaN somewhere
    for (double y = y0; y <= y1; ++y)
        for (double x = x0; x <= x1; ++x)
            if (nearTriangle(wx, wy, x + 0.5, y + 0.5, margin)) return true;
    return false;
}

void visibleRange(const float* packed, size_t first, size_t last, const WindowMap& map, int width,
                  int height, std::vector<uint32_t>& out) {
    // The renderer works in floats and snaps window positions to a fraction
    // of a pixel; this margin is far above both (about 4x the float error of
    // the model-to-window products, plus 1/16 pixel).
    constexpr double kRelative = 1e-6;
    constexpr double kAbsolute = 1.0 / 16.0;
    for (size_t t = first; t < last; ++t) {
        const float* p = packed + t * kTriangleFloats;
        double wx[3], wy[3], size = 0.0;
        for (int c = 0; c < 3; ++c) {
            const double x = p[c * kCornerFloats + 3], y = p[c * kCornerFloats + 4], z = p[c * kCornerFloats + 5];
            wx[c] = map.xRow[0] * x + map.xRow[1] * y + map.xRow[2] * z + map.xOffset;
            wy[c] = map.yRow[0] * x + map.yRow[1] * y + map.yRow[2] * z + map.yOffset;
            size = std::max(size, (std::abs(x) + std::abs(y) + std::abs(z) + 8.0) * map.pixelsPerUnit +
                                      std::abs(wx[c]) + std::abs(wy[c]));
        }
        const double margin = kAbsolute + kRelative * size;
        const bool odd = std::isnan(wx[0] + wx[1] + wx[2] + wy[0] + wy[1] + wy[2] + margin);
        if (odd || coversACentre(wx, wy, margin, width, height)) {
            const auto corner = static_cast<uint32_t>(t * 3);
            out.push_back(corner);
            out.push_back(corner + 1);
            out.push_back(corner + 2);
        }
    }
}

}  // namespace

bool VisibleCorners(const std::vector<float>& packed, size_t count, const TViewState& state,
                    int width, int height, std::vector<uint32_t>& out) {
    out.clear();
    // OpenGL refuses glOrtho with Zoom 0 and keeps the identity projection,
    // which maps x and y as a box of +-1 does.
    const double zoom = state.Zoom == 0.0 ? 1.0 : state.Zoom;
    if (!std::isfinite(zoom) || count > packed.size() / kTriangleFloats ||
        count * 3 > std::numeric_limits<uint32_t>::max())
        return false;
    const WindowMap map = windowMapOf(state, width, height, zoom);
    if (!std::isfinite(map.pixelsPerUnit)) return false;
    constexpr size_t kSplitFrom = 1u << 16;
    if (count < kSplitFrom || std::thread::hardware_concurrency() < 2) {
        visibleRange(packed.data(), 0, count, map, width, height, out);
        return true;
    }
    // Two halves side by side; the second half's corners follow the first's,
    // so the order of the triangles stays.
    const size_t half = count / 2;
    std::vector<uint32_t> second;
    std::thread worker([&] { visibleRange(packed.data(), half, count, map, width, height, second); });
    visibleRange(packed.data(), 0, half, map, width, height, out);
    worker.join();
    out.insert(out.end(), second.begin(), second.end());
    return true;
}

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

void PackTriangles(const TDetail& part, size_t count, std::vector<float>& out) {
    out.resize(count * kTriangleFloats);
    // Narrowing a million triangles is memory-bound; two halves run side by
    // side on two cores. Each float depends only on its own double, so the
    // split cannot change a value.
    constexpr size_t kSplitFrom = 1u << 16;
    if (count < kSplitFrom || std::thread::hardware_concurrency() < 2) {
        packRange(part, 0, count, out.data());
        return;
    }
    const size_t half = count / 2;
    std::thread first([&] { packRange(part, 0, half, out.data()); });
    packRange(part, half, count, out.data());
    first.join();
}

void TTriangleCache::Invalidate() { m_valid = false; }

void TTriangleCache::ReleaseGL() {
    if (m_buffer != 0) {
        const GLuint name = m_buffer;
        glDeleteBuffers(1, &name);
    }
    ForgetGL();
}

void TTriangleCache::ForgetGL() {
    m_buffer = 0;
    m_uploaded = false;
}

// Triangles checked for a changed model: spread evenly, first and last included.
constexpr size_t kSampledTriangles = 257;

void TTriangleCache::TakeSamples(const TDetail& part, size_t count, std::vector<TVec3>& out) const {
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
    PackTriangles(part, count, m_packed);
    TakeSamples(part, count, m_samples);
    m_part = &part;
    m_count = count;
    m_lists[0] = part.Normals.data();
    m_lists[1] = part.VertexA.data();
    m_lists[2] = part.VertexB.data();
    m_lists[3] = part.VertexC.data();
    m_valid = true;
    m_uploaded = false;
    ++m_packCount;
}

void TTriangleCache::Draw(const TDetail& part, const TViewState& state, int width, int height) {
    m_sent = 0;
    const size_t count = DrawableTriangles(part);
    if (count == 0) return;
    if (!IsPackedFor(part, count)) Pack(part, count);

    const GLsizei stride = static_cast<GLsizei>(kCornerFloats * sizeof(float));
    const void* normalsAt = m_packed.data();
    const void* cornersAt = m_packed.data() + 3;
    if (!m_uploaded && m_buffer == 0 && contextHasBuffers()) {
        GLuint name = 0;
        glGenBuffers(1, &name);
        m_buffer = name;
    }
    if (m_buffer != 0) {
        glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
        if (!m_uploaded) {
            glBufferData(GL_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(m_packed.size() * sizeof(float)),
                         m_packed.data(), GL_STATIC_DRAW);
            m_uploaded = true;
        }
        // Offsets into the bound buffer.
        normalsAt = nullptr;
        cornersAt = reinterpret_cast<const void*>(3 * sizeof(float));
    }

    const bool culled = VisibleCorners(m_packed, count, state, width, height, m_corners);
    m_sent = culled ? m_corners.size() / 3 : count;
    if (m_sent != 0) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
        glNormalPointer(GL_FLOAT, stride, normalsAt);
        glVertexPointer(3, GL_FLOAT, stride, cornersAt);
        if (m_sent == count)
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count * 3));
        else
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m_corners.size()), GL_UNSIGNED_INT,
                           m_corners.data());
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
    }
    if (m_buffer != 0) glBindBuffer(GL_ARRAY_BUFFER, 0);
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
