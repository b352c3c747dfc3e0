#include "view/gl_view.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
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

}  // namespace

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
    // The floats lived only in the buffer: they have to be packed again.
    if (m_packed.empty() && m_count != 0) m_valid = false;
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

void TTriangleCache::Draw(const TDetail& part) {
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
            // The buffer holds the floats now; a second copy would only cost memory.
            std::vector<float>().swap(m_packed);
        }
        // Offsets into the bound buffer.
        normalsAt = nullptr;
        cornersAt = reinterpret_cast<const void*>(3 * sizeof(float));
    }

    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glNormalPointer(GL_FLOAT, stride, normalsAt);
    glVertexPointer(3, GL_FLOAT, stride, cornersAt);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count * 3));
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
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
    cache.Draw(part);
}

}  // namespace mesharo
