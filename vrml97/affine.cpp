/*
 * Builds 3x4 placement matrices from Transform fields, chains them, and carries points and normals
 * through them. FromTransform makes one matrix per step and multiplies them, and the outcome
 * serves applyToPoint and applyToNormal. Two cached flags mark an exact identity, letting the
 * products and both apply methods hand their input back unrounded. Whatever writes m_ must
 * therefore call updateFlags afterwards.
 */
#include "vrml97/affine.h"

#include <cmath>

namespace mesharo {
namespace {

Affine translation(double x, double y, double z) { return Affine({{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}}); }

// Axis and angle; the axis need not be of unit length.
Affine rotation(const double r[4]) {
    double x = r[0], y = r[1], z = r[2];
    double len = std::sqrt(x * x + y * y + z * z);
    // A zero axis would divide by zero below; the identity returned here also drops out of
    // products.
    if (len == 0 || r[3] == 0) return Affine();
    x /= len;
    y /= len;
    z /= len;
    double c = std::cos(r[3]), s = std::sin(r[3]), k = 1 - c;
    // Axis-angle matrix for column vectors: a quarter turn about z has first column (0, 1, 0),
    // taking x to y.
    return Affine({{k * x * x + c, k * x * y - s * z, k * x * z + s * y, 0},
                   {k * x * y + s * z, k * y * y + c, k * y * z - s * x, 0},
                   {k * x * z - s * y, k * y * z + s * x, k * z * z + c, 0}});
}

}  // namespace

Affine::Affine(const double (&rows)[3][4]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) m_[r][c] = rows[r][c];
    updateFlags();
}

// The comparison is exact, so a matrix off by one rounding is not an identity, while -0 counts as
// 0.
void Affine::updateFlags() {
    linear_identity_ = true;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (m_[r][c] != (r == c ? 1.0 : 0.0)) linear_identity_ = false;
    identity_ = linear_identity_ && m_[0][3] == 0 && m_[1][3] == 0 && m_[2][3] == 0;
}

// The rightmost factor acts first. With centre (1, 0, 0), scale 2 and nothing else, (3, 0, 0) goes
// to (2, 0, 0), (4, 0, 0), then (5, 0, 0); the centre itself stays put.
Affine Affine::FromTransform(const TVec3& t, const double rot[4], const TVec3& s, const double so[4], const TVec3& c) {
    const double inverse_so[4] = {so[0], so[1], so[2], -so[3]};
    return translation(t.x, t.y, t.z) * translation(c.x, c.y, c.z) * rotation(rot) * rotation(so) *
           Affine({{s.x, 0, 0, 0}, {0, s.y, 0, 0}, {0, 0, s.z, 0}}) * rotation(inverse_so) *
           translation(-c.x, -c.y, -c.z);
}

Affine Affine::operator*(const Affine& inner) const {
    if (inner.identity_) return *this;
    if (identity_) return inner;
    Affine out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            double v = m_[r][0] * inner.m_[0][c] + m_[r][1] * inner.m_[1][c] + m_[r][2] * inner.m_[2][c];
            // The unstored fourth row is 0 0 0 1, so only the last column picks up the outer
            // translation.
            if (c == 3) v += m_[r][3];
            out.m_[r][c] = v;
        }
    }
    // out began as an identity with both flags set; left stale, they would make applyToPoint skip
    // the matrix.
    out.updateFlags();
    return out;
}

TVec3 Affine::applyToPoint(const TVec3& p) const {
    if (identity_) return p;
    return {m_[0][0] * p.x + m_[0][1] * p.y + m_[0][2] * p.z + m_[0][3],
            m_[1][0] * p.x + m_[1][1] * p.y + m_[1][2] * p.z + m_[1][3],
            m_[2][0] * p.x + m_[2][1] * p.y + m_[2][2] * p.z + m_[2][3]};
}

TVec3 Affine::applyToNormal(const TVec3& n) const {
    if (linear_identity_) return n;
    // The cofactor matrix is the inverse transpose times the determinant; its
    // sign is put right below, its scale does not matter since the result is
    // brought back to the length of n.
    const auto& a = m_;
    double c[3][3] = {
        {a[1][1] * a[2][2] - a[1][2] * a[2][1], a[1][2] * a[2][0] - a[1][0] * a[2][2],
         a[1][0] * a[2][1] - a[1][1] * a[2][0]},
        {a[0][2] * a[2][1] - a[0][1] * a[2][2], a[0][0] * a[2][2] - a[0][2] * a[2][0],
         a[0][1] * a[2][0] - a[0][0] * a[2][1]},
        {a[0][1] * a[1][2] - a[0][2] * a[1][1], a[0][2] * a[1][0] - a[0][0] * a[1][2],
         a[0][0] * a[1][1] - a[0][1] * a[1][0]},
    };
    // A mirroring scale (-1, 1, 1) has cofactors (1, -1, -1); the sign turns them into the inverse
    // transpose's (-1, 1, 1).
    double sign = determinant() < 0 ? -1.0 : 1.0;
    TVec3 out{sign * (c[0][0] * n.x + c[0][1] * n.y + c[0][2] * n.z),
              sign * (c[1][0] * n.x + c[1][1] * n.y + c[1][2] * n.z),
              sign * (c[2][0] * n.x + c[2][1] * n.y + c[2][2] * n.z)};
    double in_len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    double out_len = std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z);
    // A zero normal, or a scale flattening two axes, ends here with length 0 and is returned
    // before the division.
    if (out_len == 0 || !std::isfinite(out_len)) return out;
    double k = in_len / out_len;
    return {out.x * k, out.y * k, out.z * k};
}

double Affine::determinant() const {
    const auto& a = m_;
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

}  // namespace mesharo
