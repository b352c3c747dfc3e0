// The model check the tests and the fuzzers share: every field it promises
// to compare is compared, and every fault it promises to find is found. A
// check that let a difference through would let the fuzzers pass it too.

#include "support/model_check.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace mesharo::check {
namespace {

// A model without faults, in which each list holds one element, so the changes below can write to
// index 0. CurrentDetail equals DetailCount, the highest value allowed. The zeros in Transparency
// and VertexA are there to be turned into -0.
TModel onePart() {
    TDetail part;
    part.DefName = "Red";
    part.Name = "Name0";
    part.Color = 0x7FFE;
    part.PointCount = 3;
    part.NormalCount = 1;
    part.TriangleCount = 1;
    part.Diffuse = {TRGBA{0.8, 0.4, 0, 1}};
    part.Specular = {TRGBA{0.5, 0.5, 0.5, 1}};
    part.Emission = {TRGBA{0, 0, 0, 1}};
    part.Ambient = {TRGBA{0.2, 0.2, 0.2, 1}};
    part.Shininess = {0.1f};
    part.Transparency = {0.0f};
    part.Normals = {TVec3{0, 0, 1}};
    part.VertexA = {TVec3{0, 0, 0}};
    part.VertexB = {TVec3{1, 0, 0}};
    part.VertexC = {TVec3{0, 1, 0}};
    TModel model;
    model.Details = {part};
    model.DetailCount = 1;
    model.CurrentDetail = 1;
    return model;
}

// One edit to the model and the exact text expected from each kind of comparison.
struct Change {
    const char* what;
    std::function<void(TModel&)> change;
    const char* bits;    // the difference named when numbers compare bit for bit
    const char* values;  // and when they compare as numbers ("" = no difference)
};

TEST(ModelCheck, NamesTheFirstFieldThatDiffers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each row makes one difference. The extra part raises the vector and the count together, so
    // the model stays consistent. Turning 0 into -0, in the transparency and in corner A, shows
    // only bit for bit. The NaN replaces a 0 in corner C, so it differs both ways. The current
    // part, the name and the two row counts must go unnoticed under Values.
    const Change changes[] = {
        {"a part more", [](TModel& m) { m.Details.push_back({}), ++m.DetailCount; }, "part counts 1 and 2",
         "part counts 1 and 2"},
        {"another current part", [](TModel& m) { m.CurrentDetail = 0; }, "current parts 1 and 0", ""},
        {"identifier", [](TModel& m) { m.Details[0].DefName = "Blue"; }, "part 0: DefName differs",
         "part 0: DefName differs"},
        {"name", [](TModel& m) { m.Details[0].Name = "Корпус"; }, "part 0: Name differs", ""},
        {"colour", [](TModel& m) { m.Details[0].Color = 0; }, "part 0: Color differs", "part 0: Color differs"},
        {"rows read", [](TModel& m) { m.Details[0].PointCount = 4; }, "part 0: PointCount differs", ""},
        {"normal rows", [](TModel& m) { m.Details[0].NormalCount = 3; }, "part 0: NormalCount differs", ""},
        {"diffuse", [](TModel& m) { m.Details[0].Diffuse[0].g = 0.5; }, "part 0: Diffuse differs",
         "part 0: Diffuse differs"},
        {"specular", [](TModel& m) { m.Details[0].Specular.clear(); }, "part 0: Specular differs",
         "part 0: Specular differs"},
        {"emission", [](TModel& m) { m.Details[0].Emission[0].a = 0; }, "part 0: Emission differs",
         "part 0: Emission differs"},
        {"ambient", [](TModel& m) { m.Details[0].Ambient[0].b = 1; }, "part 0: Ambient differs",
         "part 0: Ambient differs"},
        {"shininess", [](TModel& m) { m.Details[0].Shininess[0] = 0.2f; }, "part 0: Shininess differs",
         "part 0: Shininess differs"},
        {"transparency", [](TModel& m) { m.Details[0].Transparency[0] = -0.0f; }, "part 0: Transparency differs", ""},
        {"normal", [](TModel& m) { m.Details[0].Normals[0].z = -1; }, "part 0: Normals differs",
         "part 0: Normals differs"},
        {"corner A", [](TModel& m) { m.Details[0].VertexA[0].x = -0.0; }, "part 0: VertexA differs", ""},
        {"corner B", [](TModel& m) { m.Details[0].VertexB[0].y = 2; }, "part 0: VertexB differs",
         "part 0: VertexB differs"},
        {"corner C", [nan](TModel& m) { m.Details[0].VertexC[0].z = nan; }, "part 0: VertexC differs",
         "part 0: VertexC differs"},
    };
    const TModel original = onePart();
    // Equal models first: a check that reported a difference every time would otherwise go
    // unnoticed.
    EXPECT_EQ(ModelDifference(original, original), "");
    EXPECT_EQ(ModelDifference(original, original, Sameness::Values), "");
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each row. If the edits piled up, the earliest one would be named again
        // and the later fields would never be tested.
        TModel changed = original;
        c.change(changed);
        // Without a third argument the comparison is bit for bit.
        EXPECT_EQ(ModelDifference(original, changed), c.bits);
        EXPECT_EQ(ModelDifference(original, changed, Sameness::Values), c.values);
    }
    // The same NaN bits are the same model: two reads of one file.
    TModel with_nan = original;
    // Only the bit comparison is asked here; under Values the same model would differ from itself,
    // since a NaN is not equal to a NaN.
    with_nan.Details[0].VertexC[0].z = nan;
    EXPECT_EQ(ModelDifference(with_nan, with_nan), "");
}

TEST(ModelCheck, FindsWhatNoReaderCanTake) {
    // Each row breaks one rule and keeps those checked before it, so the expected text can come
    // only from the rule meant. With DetailCount raised to 2, for instance, CurrentDetail 1 is
    // still in range. The colour 0x1000000 is 16777216, the first value above the 24-bit maximum
    // of 16777215, and -1 tests the lower end.
    const struct {
        const char* what;
        std::function<void(TModel&)> change;
        const char* fault;
    } faults[] = {
        {"a count past the parts", [](TModel& m) { m.DetailCount = 2; }, "DetailCount is 2 but there are 1 parts"},
        {"a current part past the parts", [](TModel& m) { m.CurrentDetail = 2; },
         "CurrentDetail 2 is outside the parts"},
        {"a negative current part", [](TModel& m) { m.CurrentDetail = -1; }, "CurrentDetail -1 is outside the parts"},
        {"a normal short", [](TModel& m) { m.Details[0].Normals.clear(); },
         "part 0: 1 triangles but 0 normals and 1/1/1 corners"},
        {"a corner short", [](TModel& m) { m.Details[0].VertexC.clear(); },
         "part 0: 1 triangles but 1 normals and 1/1/0 corners"},
        {"a colour of 25 bits", [](TModel& m) { m.Details[0].Color = 0x1000000; },
         "part 0: colour 16777216 is not 24 bits"},
        {"a negative colour", [](TModel& m) { m.Details[0].Color = -1; }, "part 0: colour -1 is not 24 bits"},
    };
    // The base model must be free of faults, or the rows below would prove nothing about their own
    // change.
    EXPECT_EQ(ModelFault(onePart()), "");
    // A model with no parts is valid too: nothing in the check needs a first part.
    EXPECT_EQ(ModelFault(TModel{}), "");
    for (const auto& f : faults) {
        SCOPED_TRACE(f.what);
        TModel model = onePart();
        f.change(model);
        // The whole text is compared, numbers included, so rewording a message in ModelFault means
        // changing it here as well.
        EXPECT_EQ(ModelFault(model), f.fault);
    }
}

}  // namespace
}  // namespace mesharo::check
