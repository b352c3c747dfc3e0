#pragma once
// The 32-bit float nearest to a double, ties to even, as the processor's
// conversion gives it, without relying on the conversion of an out-of-range
// double (undefined in C++): past the largest float by half a step or more
// gives infinity, as IEEE rounding does. A model may hold any double, and a
// view state any angle or zoom; OpenGL and the OGL file take floats.

#include <cfloat>
#include <cmath>
#include <limits>

namespace mesharo {

inline float NearestFloat(double v) {
    constexpr double kFloatMax = FLT_MAX;
    constexpr double kHalfStepPastMax = 0x1.ffffffp127;
    if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
    const double magnitude = std::fabs(v);
    if (magnitude <= kFloatMax) return static_cast<float>(v);
    const float result = magnitude < kHalfStepPastMax ? FLT_MAX : std::numeric_limits<float>::infinity();
    return std::signbit(v) ? -result : result;
}

}  // namespace mesharo
