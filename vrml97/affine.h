#pragma once
// The placement of a shape in the file's world: the product of the Transform
// nodes above it, as a 3x4 matrix in double precision.

#include "model/detail.h"

namespace mesharo {

class Affine {
public:
    // The identity; points and normals pass through it bit for bit.
    Affine() = default;
    // Rows of the 3x4 matrix: the linear part in columns 0-2, the translation in column 3.
    explicit Affine(const double (&rows)[3][4]);

    // One VRML Transform: T x C x R x SR x S x -SR x -C. Rotations are an axis
    // and an angle in radians; a zero axis is no rotation.
    static Affine FromTransform(const TVec3& translation, const double rotation[4], const TVec3& scale,
                                const double scale_orientation[4], const TVec3& center);

    // this x inner: inner is applied first.
    Affine operator*(const Affine& inner) const;

    TVec3 applyToPoint(const TVec3& p) const;
    // The inverse transpose applied to n, scaled back to the length of n when
    // the linear part is not the identity (so unit normals stay unit).
    TVec3 applyToNormal(const TVec3& n) const;

    double determinant() const;
    bool isIdentity() const { return identity_; }
    bool linearIsIdentity() const { return linear_identity_; }

private:
    void updateFlags();

    double m_[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    bool identity_ = true;
    bool linear_identity_ = true;
};

}  // namespace mesharo
