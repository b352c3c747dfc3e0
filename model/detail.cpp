#include "model/detail.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace mesharo {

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

}  // namespace mesharo
