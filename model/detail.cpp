#include "model/detail.h"

#include <algorithm>
#include <atomic>

namespace mesharo {

std::size_t CompleteTriangles(const TDetail& part) {
    if (part.TriangleCount <= 0) return 0;
    return std::min({static_cast<std::size_t>(part.TriangleCount), part.Normals.size(), part.VertexA.size(),
                     part.VertexB.size(), part.VertexC.size()});
}

uint64_t NewRevision() {
    // Models are made and imported on worker threads too.
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace mesharo
