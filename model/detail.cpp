#include "model/detail.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace mesharo {
namespace {

int32_t packChannel(double c) {
    const long double scaled = ((static_cast<long double>(c) / 8) * 10) * 254;
    // A channel is a byte: what lies beyond it (and NaN) is held at its ends,
    // so a bright colour stays bright instead of wrapping to a dark one.
    if (!(scaled > 0.0L)) return 0;
    if (!(scaled < 255.0L)) return 255;
    // Nearest integer, ties to even, whatever the rounding mode: the
    // difference to the floor is exact in the 64-bit significand.
    long double whole = std::floor(scaled);
    const long double fraction = scaled - whole;
    if (fraction > 0.5L || (fraction == 0.5L && std::fmod(whole, 2.0L) != 0)) whole += 1;
    return static_cast<int32_t>(whole);
}

}  // namespace

std::size_t CompleteTriangles(const TDetail& part) {
    if (part.TriangleCount <= 0) return 0;
    return std::min({static_cast<std::size_t>(part.TriangleCount), part.Normals.size(), part.VertexA.size(),
                     part.VertexB.size(), part.VertexC.size()});
}

double FitZoom(const TDetail& part) {
    const std::size_t count = CompleteTriangles(part);
    if (count == 0) return 0.0;
    // Per axis, the farther of the box's two faces; the farthest corner
    // combines them.
    double x = 0, y = 0, z = 0;
    auto take = [&](const TVec3& v) {
        x = std::max(x, std::abs(v.x));
        y = std::max(y, std::abs(v.y));
        z = std::max(z, std::abs(v.z));
    };
    for (std::size_t i = 0; i < count; ++i) {
        take(part.VertexA[i]);
        take(part.VertexB[i]);
        take(part.VertexC[i]);
    }
    return std::sqrt(x * x + y * y + z * z);
}

uint64_t NewRevision() {
    // Models are made and imported on worker threads too.
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t PackColor(double r, double g, double b) {
    return packChannel(r) | (packChannel(g) << 8) | (packChannel(b) << 16);
}

void NameDetails(TModel& model) {
    MarkChanged(model);
    for (std::size_t i = 0; i < model.Details.size(); ++i) {
        model.Details[i].Name = "Name" + std::to_string(i);
    }
}

}  // namespace mesharo
