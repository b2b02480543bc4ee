// 4x4 matrices for transforms, stored column-major (m[column*4 + row]) as GL expects.
#pragma once

#include "engine/math/quat.h"
#include "engine/math/vec.h"

namespace vl {

struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Mat4 identity() { return {}; }
    // Translation * rotation * scale: scales first, then rotates, then moves.
    static Mat4 trs(const Vec3& t, const Quat& r, const Vec3& s);
    static Mat4 translation(const Vec3& t);
    static Mat4 scaling(const Vec3& s);
    static Mat4 rotation(const Quat& r);
    // Left-handed perspective looking along +Z, clip depth -1..1. fovY in degrees.
    static Mat4 perspective(float fovYDeg, float aspect, float nearZ, float farZ);
    // Left-handed orthographic projection looking along +Z.
    static Mat4 orthographic(float left, float right, float bottom, float top, float nearZ,
                             float farZ);

    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }

    Mat4 operator*(const Mat4& o) const;
    Vec4 operator*(const Vec4& v) const;
    Vec3 transformPoint(const Vec3& p) const;
    Vec3 transformVector(const Vec3& v) const;
    // General inverse; a singular matrix gives identity.
    Mat4 inverse() const;
    Vec3 translationPart() const { return {m[12], m[13], m[14]}; }
};

}  // namespace vl
