/*
 * Builds transform and projection matrices, and multiplies, applies and inverts them. The builders
 * start from the identity that a new Mat4 holds and overwrite entries, either by raw index or
 * through at(row, col); since storage is by column, m[12..14] are the first three rows of column
 * 3, the translation. Products act on column vectors, so in a * b the right-hand matrix is applied
 * first.
 */
#include "engine/math/mat4.h"

#include <cmath>

namespace vl {

Mat4 Mat4::translation(const Vec3& t) {
    Mat4 r;
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

Mat4 Mat4::scaling(const Vec3& s) {
    Mat4 r;
    r.m[0] = s.x;
    r.m[5] = s.y;
    r.m[10] = s.z;
    return r;
}

Mat4 Mat4::rotation(const Quat& q) {
    Mat4 r;
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    // Assumes a unit quaternion; other lengths would not give a pure rotation. A quarter turn
    // about Z, (0, 0, 0.707, 0.707), has zz = wz = 0.5, hence at(0, 1) = -1 and at(1, 0) = 1: X
    // goes to Y.
    r.at(0, 0) = 1 - 2 * (yy + zz);
    r.at(0, 1) = 2 * (xy - wz);
    r.at(0, 2) = 2 * (xz + wy);
    r.at(1, 0) = 2 * (xy + wz);
    r.at(1, 1) = 1 - 2 * (xx + zz);
    r.at(1, 2) = 2 * (yz - wx);
    r.at(2, 0) = 2 * (xz - wy);
    r.at(2, 1) = 2 * (yz + wx);
    r.at(2, 2) = 1 - 2 * (xx + yy);
    return r;
}

Mat4 Mat4::trs(const Vec3& t, const Quat& q, const Vec3& s) {
    Mat4 r = rotation(q);
    // Scaling the columns equals multiplying by a scale matrix on the right, so scale acts before
    // rotation, without a full product.
    for (int row = 0; row < 3; ++row) {
        r.at(row, 0) *= s.x;
        r.at(row, 1) *= s.y;
        r.at(row, 2) *= s.z;
    }
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

Mat4 Mat4::perspective(float fovYDeg, float aspect, float nearZ, float farZ) {
    Mat4 r;
    float f = 1.0f / std::tan(fovYDeg * kDeg2Rad * 0.5f);
    // The identity's 1 at (3, 3) must go, because w has to be z alone for the perspective
    // division.
    for (float& v : r.m) v = 0;
    r.at(0, 0) = f / aspect;
    r.at(1, 1) = f;
    // Maps nearZ to -1 and farZ to 1 after division by w: with planes 1 and 3 the terms are 2 and
    // -3, so z = 1 gives -1 and z = 3 gives (6 - 3) / 3 = 1. The planes must differ.
    r.at(2, 2) = (farZ + nearZ) / (farZ - nearZ);
    r.at(2, 3) = -2.0f * farZ * nearZ / (farZ - nearZ);
    r.at(3, 2) = 1.0f;
    return r;
}

Mat4 Mat4::orthographic(float l, float rt, float b, float t, float n, float f) {
    Mat4 r;
    // Scales each span to 2 and centres it on 0: l = 0 and rt = 800 give 0.0025 and -1, so x = 800
    // lands on 1. Opposite edges must differ.
    r.at(0, 0) = 2.0f / (rt - l);
    r.at(1, 1) = 2.0f / (t - b);
    r.at(2, 2) = 2.0f / (f - n);
    r.at(0, 3) = -(rt + l) / (rt - l);
    r.at(1, 3) = -(t + b) / (t - b);
    r.at(2, 3) = -(f + n) / (f - n);
    return r;
}

Mat4 Mat4::operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += at(row, k) * o.at(k, c);
            r.at(row, c) = s;
        }
    return r;
}

Vec4 Mat4::operator*(const Vec4& v) const {
    return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z + at(0, 3) * v.w,
            at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z + at(1, 3) * v.w,
            at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z + at(2, 3) * v.w,
            at(3, 0) * v.x + at(3, 1) * v.y + at(3, 2) * v.z + at(3, 3) * v.w};
}

// Drops w without dividing by it, so it suits affine matrices; for a projection, use the Vec4
// product and divide.
Vec3 Mat4::transformPoint(const Vec3& p) const {
    Vec4 r = *this * Vec4(p, 1.0f);
    return r.xyz();
}

// w = 0 cancels the translation column; rotation and scale still apply.
Vec3 Mat4::transformVector(const Vec3& v) const {
    Vec4 r = *this * Vec4(v, 0.0f);
    return r.xyz();
}

Mat4 Mat4::inverse() const {
    const float* a = m;
    float inv[16];
    // Cofactors laid out transposed (the adjugate); dividing them by the determinant gives the
    // inverse.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
             a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
             a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
             a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
              a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
             a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
             a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
             a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
              a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] +
             a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
             a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
              a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
              a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
             a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] +
             a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] -
              a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] +
              a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands along the first column of this matrix, reusing cofactors already computed.
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Mat4 r;
    // The threshold is absolute: a uniform scale of 1e-11 has determinant 1e-33 and yields the
    // identity too.
    if (std::fabs(det) < 1e-30f) return r;
    float id = 1.0f / det;
    for (int i = 0; i < 16; ++i) r.m[i] = inv[i] * id;
    return r;
}

}  // namespace vl
