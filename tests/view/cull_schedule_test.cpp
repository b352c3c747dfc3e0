// The culler's schedule, without OpenGL: a part cut in two halves, the
// second culled on the schedule's helper thread, must give exactly the
// triangles one pass keeps, in their order, frame after frame, with the
// schedule (and its helper) going and coming between frames, and where no
// thread can be started at all.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "support/peak_memory.h"
#include "torus.h"
#include "view/occlusion_cull.h"
#include "view/triangle_pack.h"
#include "view/view_geometry.h"

namespace {

// A part packed both ways: as one pass reads it (PackTriangles) and as the
// view keeps it (PackSplit), with room for the kept indices of either side
// of any cut. The room is taken first, the packing done by pack().
struct KeptPart {
    size_t count = 0;
    double extent = 0.0, splitExtent = 0.0;
    std::vector<float> packed;
    mesharo::TFloatBuffer normals, corners;
    std::vector<uint32_t> first, second;
    explicit KeptPart(size_t triangles) : count(triangles), first(count), second(count) {
        packed.reserve(count * mesharo::kTriangleFloats);
        normals.resize(count * 3);
        corners.resize(count * 9);
    }
    KeptPart(const mesharo::TDetail& part) : KeptPart(static_cast<size_t>(part.TriangleCount)) { pack(part); }
    void pack(const mesharo::TDetail& part) {
        extent = mesharo::PackTriangles(part, count, packed);
        splitExtent = mesharo::PackSplit(part, count, normals.data(), corners.data());
    }
    mesharo::CullPart cut(size_t split) {
        return {normals.data(), corners.data(), count, split, first.data(), second.data()};
    }
};

// What the schedule hands on, laid out as OpenGL would receive it.
struct Recorder final : mesharo::KeptSink {
    const KeptPart& part;
    std::vector<float> floats;
    explicit Recorder(const KeptPart& kept) : part(kept) {}
    void send(const uint32_t* which, size_t n) override {
        const size_t at = floats.size();
        floats.resize(at + n * mesharo::kTriangleFloats);
        mesharo::GatherTriangles(part.normals.data(), part.corners.data(), part.count, which, n, floats.data() + at);
    }
    void sendLaidOut(const float* triangles, size_t n) override {
        floats.insert(floats.end(), triangles, triangles + n * mesharo::kTriangleFloats);
    }
    void flush() override {}
};

struct View {
    double angleX, angleY, zoomBy;
    int width, height;
    mesharo::TRasterRules rules;
};
// Square, wide and tall views, zoomed in and out, with a depth buffer that
// hides and without one.
const View kViews[] = {
    {10, 20, 1.0, 64, 64, {8, 24}},
    {95, -30, 0.5, 200, 120, {8, 24}},
    {-40, 170, 2.0, 90, 300, {4, 0}},
    {0, 0, 1.0, 380, 380, {8, 24}},
};

mesharo::TViewState StateOf(const View& view, const mesharo::ModelBox& box) {
    mesharo::TViewState state;
    mesharo::FitStateTo(box, state);
    state.AngleX = view.angleX;
    state.AngleY = view.angleY;
    state.Zoom *= view.zoomBy;
    return state;
}

std::vector<float> OnePass(const KeptPart& part, const mesharo::TViewState& state, const View& view) {
    std::vector<float> kept;
    EXPECT_TRUE(mesharo::VisibleTriangles(part.packed.data(), part.count, part.extent, state, view.width, view.height,
                                          view.rules, kept));
    return kept;
}

mesharo::CullFrame FrameOf(const KeptPart& part, const mesharo::TViewState& state, const View& view) {
    mesharo::CullFrame frame{};
    EXPECT_TRUE(mesharo::MakeCullFrame(state, view.width, view.height, part.extent, view.rules, frame));
    return frame;
}

TEST(CullSchedule, KeepsWhatOnePassKeepsFrameAfterFrameWhileSchedulesComeAndGo) {
    // A part big enough to be cut, and one that is culled whole.
    const mesharo::TDetail bigPart = viewtest::Torus(100000), smallPart = viewtest::Torus(3000, 60.0, 20.0);
    KeptPart big(bigPart), small(smallPart);
    const mesharo::ModelBox box = mesharo::PartBox(bigPart);
    std::vector<float> expected[std::size(kViews)][2];
    for (size_t v = 0; v < std::size(kViews); ++v) {
        const mesharo::TViewState state = StateOf(kViews[v], box);
        expected[v][0] = OnePass(big, state, kViews[v]);
        expected[v][1] = OnePass(small, state, kViews[v]);
    }

    std::optional<mesharo::CullSchedule> schedule;
    for (int frame = 0; frame < 16; ++frame) {
        // Every fifth frame the view goes, helper and all, and a new one
        // comes: nothing of the old frames may be left in it.
        if (frame % 5 == 0) schedule.emplace();
        const size_t v = static_cast<size_t>(frame) % std::size(kViews);
        const mesharo::TViewState state = StateOf(kViews[v], box);
        // Cut where the view cuts it and, on a machine of one core (where
        // it is not cut), in the middle all the same; the small part whole.
        const size_t splits[] = {mesharo::CullSplit(big.count), big.count / 2, small.count};
        for (size_t s = 0; s < std::size(splits); ++s) {
            KeptPart& part = s < 2 ? big : small;
            Recorder recorder(part);
            const size_t sent = schedule->cull(part.cut(splits[s]), FrameOf(part, state, kViews[v]), recorder);
            const std::vector<float>& want = expected[v][s < 2 ? 0 : 1];
            EXPECT_EQ(sent * mesharo::kTriangleFloats, want.size()) << "frame " << frame << ", split " << splits[s];
            EXPECT_TRUE(recorder.floats == want) << "frame " << frame << ", split " << splits[s];
        }
        EXPECT_TRUE(schedule->hasHelper()) << "a cut part is culled beside the helper";
    }
}

// VmSize of this process, in bytes (0 where it cannot be read).
[[maybe_unused]] size_t AddressSpaceInUse() {
    const long long bytes = mesharo::test::StatusBytes("VmSize:");
    return bytes > 0 ? static_cast<size_t>(bytes) : 0;
}

TEST(CullSchedule, CullsAndPacksOnTheCallingThreadWhereNoThreadCanStart) {
#ifdef MESHARO_UNDER_ASAN
    GTEST_SKIP() << "the sanitizers' reservations need the address space this case takes away";
#else
    // Every big room is taken before the cap, and no thread has run in this
    // process yet (the system would keep its stack for the next one).
    const mesharo::TDetail torus = viewtest::Torus(100000);
    KeptPart part(static_cast<size_t>(torus.TriangleCount));
    const View view = kViews[0];
    const mesharo::TViewState state = StateOf(view, mesharo::PartBox(torus));
    Recorder recorder(part);
    recorder.floats.reserve(part.count * mesharo::kTriangleFloats);
    mesharo::CullSchedule schedule;

    // Address space for the work, but not for a thread's stack (8 MiB as
    // the system gives it): no thread can start.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    const size_t inUse = AddressSpaceInUse();
    ASSERT_GT(inUse, 0u);
    rlimit capped = before;
    capped.rlim_cur = inUse + (size_t{4} << 20);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &capped), 0);
    bool packed = false;
    size_t sent = 0;
    try {
        part.pack(torus);
        packed = true;
        mesharo::CullFrame frame{};
        if (mesharo::MakeCullFrame(state, view.width, view.height, part.extent, view.rules, frame))
            sent = schedule.cull(part.cut(part.count / 2), frame, recorder);
    } catch (...) {}
    const bool helper = schedule.hasHelper();
    ASSERT_EQ(setrlimit(RLIMIT_AS, &before), 0);

    if (helper) GTEST_SKIP() << "a thread started within the cap (a stack kept from an earlier thread, or small ones)";
    ASSERT_TRUE(packed) << "packing threw where no thread could start";
    const KeptPart again(torus);  // threads may start now
    EXPECT_EQ(part.extent, again.extent);
    EXPECT_EQ(part.splitExtent, again.splitExtent);
    EXPECT_TRUE(part.packed == again.packed && part.normals == again.normals && part.corners == again.corners);
    const std::vector<float> expected = OnePass(part, state, view);
    EXPECT_EQ(sent * mesharo::kTriangleFloats, expected.size());
    EXPECT_TRUE(recorder.floats == expected) << "culling threw or differs where no thread could start";
#endif
}

}  // namespace
