#include "view/gl_view.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

#include "model/nearest_float.h"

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
    double halfWidth = 0, halfHeight = 0;
    ViewBox(state, width, height, halfWidth, halfHeight);
    // With Zoom 0 OpenGL refuses the box and the identity projection stays.
    glOrtho(-halfWidth, halfWidth, -halfHeight, halfHeight, -10000.0, 10000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glTranslatef(0.0f, 0.0f, -8.0f);
    // The angle is formed in double from the double angle and the single
    // constant, then passed as a single.
    glRotatef(NearestFloat(state.AngleX + static_cast<double>(-150.0f)), 1.0f, 0.0f, 0.0f);
    glRotatef(NearestFloat(state.AngleY + static_cast<double>(-110.0f)), 0.0f, 1.0f, 0.0f);
    // The model turns about the centre. At the origin no call is made, so
    // the matrix is the very one of a view without a centre.
    if (!(state.Center == TVec3{})) glTranslated(-state.Center.x, -state.Center.y, -state.Center.z);
}

bool NamesPart(const TModel& model, int32_t index) {
    return index >= 0 && index < model.DetailCount && static_cast<size_t>(index) < model.Details.size();
}

TTriangleCache::TTriangleCache() = default;
TTriangleCache::~TTriangleCache() = default;

void TTriangleCache::Pack(const TDetail& part, size_t count) {
    // Give the old packing back before taking room for the new one.
    TFloatBuffer().swap(m_normals);
    TFloatBuffer().swap(m_corners);
    m_normals.resize(count * 3);
    m_corners.resize(count * 9);
    m_extent = PackSplit(part, count, m_normals.data(), m_corners.data());
    m_count = count;
    ++m_packCount;
    // Room for the indices of the kept triangles of each side of the cut,
    // untouched until a drawing writes to it.
    m_split = CullSplit(count);
    const size_t rooms[2] = {m_split, count - m_split};
    for (int i = 0; i < 2; ++i) {
        if (m_kept[i].room < rooms[i] || m_kept[i].room > 2 * rooms[i]) {
            m_kept[i].indices.reset(rooms[i] == 0 ? nullptr : new uint32_t[rooms[i]]);
            m_kept[i].room = rooms[i];
        }
    }
}

void TTriangleCache::Send(const float* floats, size_t triangles) {
    if (triangles == 0) return;
    const GLsizei stride = static_cast<GLsizei>(kCornerFloats * sizeof(float));
    glNormalPointer(GL_FLOAT, stride, floats);
    glVertexPointer(3, GL_FLOAT, stride, floats + 3);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangles * 3));
}

float* TTriangleCache::staging() {
    // Room for a part's whole triangles when it is small, never more than a
    // piece: in the whole-model view every part keeps its own room, and an
    // assembly of thousands of small parts must not hold a full piece each.
    const size_t want = std::max<size_t>(1, std::min(m_count, kStagingTriangles));
    if (!m_staging || m_stagingTriangles < want) {
        m_staging = std::make_unique<float[]>(want * kTriangleFloats);
        m_stagingTriangles = want;
    }
    return m_staging.get();
}

void TTriangleCache::SendRange(size_t first, size_t last) {
    if (first >= last) return;
    // OpenGL has read a client array by the time the call returns, so one
    // small staging room serves every piece.
    float* room = staging();
    for (size_t from = first; from < last; from += m_stagingTriangles) {
        const size_t to = std::min(last, from + m_stagingTriangles);
        GatherRange(m_normals.data(), m_corners.data(), m_count, from, to, room);
        Send(room, to - from);
    }
}

void TTriangleCache::SendKept(const uint32_t* which, size_t n) {
    if (n == 0) return;
    float* room = staging();
    for (size_t from = 0; from < n; from += m_stagingTriangles) {
        const size_t pieces = std::min(n - from, m_stagingTriangles);
        GatherTriangles(m_normals.data(), m_corners.data(), m_count, which + from, pieces, room);
        Send(room, pieces);
    }
}

size_t TTriangleCache::HeldBytes() const {
    size_t bytes = (m_normals.capacity() + m_corners.capacity()) * sizeof(float);
    for (const Kept& kept : m_kept) bytes += kept.room * sizeof(uint32_t);
    if (m_staging) bytes += m_stagingTriangles * kTriangleFloats * sizeof(float);
    if (m_schedule) bytes += m_schedule->heldBytes();
    return bytes;
}

std::optional<TRasterRules> ContextCullRules() {
    GLint sampleBuffers = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    if (sampleBuffers != 0) return std::nullopt;
    TRasterRules rules;
    GLint subpixelBits = 0, depthBits = 0, func = 0;
    GLboolean writes = GL_FALSE;
    glGetIntegerv(GL_SUBPIXEL_BITS, &subpixelBits);
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    rules.SubpixelBits = subpixelBits;
    const bool hides = glIsEnabled(GL_DEPTH_TEST) && writes == GL_TRUE && (func == GL_LESS || func == GL_LEQUAL);
    rules.DepthBits = hides ? depthBits : 0;
    return rules;
}

// What the culler keeps, sent to OpenGL: laid out through the staging room,
// each piece flushed when the culler says so.
class TTriangleCache::Sender final : public KeptSink {
public:
    explicit Sender(TTriangleCache& cache) : m_cache(cache) {}
    void send(const uint32_t* which, size_t n) override { m_cache.SendKept(which, n); }
    void sendLaidOut(const float* triangles, size_t n) override { m_cache.Send(triangles, n); }
    void flush() override { glFlush(); }

private:
    TTriangleCache& m_cache;
};

void TTriangleCache::Draw(const TModel& model, size_t index, const TViewState& state, int width, int height) {
    if (!m_schedule) m_schedule = std::make_unique<CullSchedule>();
    Draw(model, index, state, width, height, ContextCullRules(), *m_schedule);
}

void TTriangleCache::Draw(const TModel& model, size_t index, const TViewState& state, int width, int height,
                          const std::optional<TRasterRules>& rules, CullSchedule& schedule) {
    m_sent = 0;
    const TDetail& part = model.Details[index];
    const size_t count = CompleteTriangles(part);
    if (count == 0) return;
    if (!(m_valid && m_revision == model.Revision && m_index == index && m_count == count)) {
        Pack(part, count);
        m_revision = model.Revision;
        m_index = index;
        m_valid = true;
    }

    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    CullFrame frame{};
    if (!rules || !MakeCullFrame(state, width, height, m_extent, *rules, frame)) {
        SendRange(0, count);
        m_sent = count;
    } else {
        const CullPart cut{.normals = m_normals.data(),
                           .corners = m_corners.data(),
                           .count = count,
                           .split = m_split,
                           .keptFirst = m_kept[0].indices.get(),
                           .keptSecond = m_kept[1].indices.get()};
        Sender sender(*this);
        m_sent = schedule.cull(cut, frame, sender);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}

namespace {

void setColor(int32_t packed, const float* blendTowards) {
    uint8_t red = 0, green = 0, blue = 0, top = 0;
    UnpackColor(packed, red, green, blue, top);
    // Each quotient is formed in double and passed as the nearest single.
    double channels[3] = {red / 255.0, green / 255.0, blue / 255.0};
    if (blendTowards != nullptr)
        for (int i = 0; i < 3; ++i) channels[i] = (channels[i] + blendTowards[i]) / 2.0;
    glColor3f(static_cast<float>(channels[0]), static_cast<float>(channels[1]), static_cast<float>(channels[2]));
}

}  // namespace

void DrawPart(const TModel& model, size_t index, const TViewState& state, int width, int height,
              TTriangleCache& cache) {
    const TDetail& part = model.Details[index];
    SetupView(state, width, height);
    setColor(part.Color, nullptr);
    cache.Draw(model, index, state, width, height);
}

void DrawPart(const TModel& model, size_t index, const TViewState& state, int width, int height, TModelCache& cache) {
    const TDetail& part = model.Details[index];
    SetupView(state, width, height);
    setColor(part.Color, nullptr);
    cache.ofPart(index).Draw(model, index, state, width, height, ContextCullRules(), cache.schedule());
}

TModelCache::TModelCache() = default;
TModelCache::~TModelCache() = default;

TTriangleCache& TModelCache::ofPart(size_t index) {
    if (m_parts.size() <= index) m_parts.resize(index + 1);
    if (!m_parts[index]) m_parts[index] = std::make_unique<TTriangleCache>();
    return *m_parts[index];
}

const TTriangleCache* TModelCache::find(size_t index) const {
    return index < m_parts.size() ? m_parts[index].get() : nullptr;
}

void TModelCache::keepOnly(size_t index) {
    for (size_t i = 0; i < m_parts.size(); ++i)
        if (i != index) m_parts[i].reset();
}

void TModelCache::keepParts(size_t count) {
    if (m_parts.size() > count) m_parts.resize(count);
}

uint64_t TModelCache::PackCount() const {
    uint64_t packs = 0;
    for (const auto& part : m_parts)
        if (part) packs += part->PackCount();
    return packs;
}

size_t TModelCache::SentTriangles() const { return m_sent; }

size_t TModelCache::HeldBytes() const {
    size_t bytes = 0;
    for (const auto& part : m_parts)
        if (part) bytes += part->HeldBytes();
    return bytes + m_schedule.heldBytes();
}

void DrawModel(const TModel& model, size_t chosen, const TViewState& state, int width, int height,
               const float background[3], TModelCache& cache) {
    SetupView(state, width, height);
    const size_t parts = std::min(model.Details.size(), static_cast<size_t>(std::max(model.DetailCount, 0)));
    cache.keepParts(parts);
    cache.m_sent = 0;
    // Nothing a part's drawing does changes the renderer's rules.
    const std::optional<TRasterRules> rules = ContextCullRules();
    for (size_t i = 0; i < parts; ++i) {
        if (CompleteTriangles(model.Details[i]) == 0) continue;
        setColor(model.Details[i].Color, i == chosen || chosen >= parts ? nullptr : background);
        TTriangleCache& part = cache.ofPart(i);
        part.Draw(model, i, state, width, height, rules, cache.m_schedule);
        cache.m_sent += part.SentTriangles();
    }
}

}  // namespace mesharo
