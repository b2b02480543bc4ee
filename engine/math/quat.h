// Rotations as unit quaternions (x, y, z, w) in the left-handed, Y-up world frame.
//
// Euler angles are in degrees and are applied Z first, then X, then Y, about the
// world axes: fromEuler(x, y, z) == angleAxis(y, up) * angleAxis(x, right) * angleAxis(z, fwd).
// A positive turn about Y carries +Z towards +X (a right turn seen from above).
#pragma once

#include "engine/math/vec.h"

namespace vl {

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;

    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quat identity() { return {0, 0, 0, 1}; }

    // Rotation from Euler angles in degrees (Z, then X, then Y).
    static Quat fromEuler(float xDeg, float yDeg, float zDeg);
    static Quat fromEuler(const Vec3& deg) { return fromEuler(deg.x, deg.y, deg.z); }
    // The same rotation as Euler angles in degrees, each in [0, 360).
    Vec3 euler() const;

    // Turn of angleDeg degrees about axis (normalised here; a zero axis gives identity).
    static Quat angleAxis(float angleDeg, const Vec3& axis);
    // Rotation whose forward (+Z) points along forward and whose up is as close to up as
    // possible. A zero forward gives identity; forward parallel to up picks another up.
    static Quat lookRotation(const Vec3& forward, const Vec3& up = Vec3::up());
    // Shortest rotation carrying direction from onto direction to.
    static Quat fromToRotation(const Vec3& from, const Vec3& to);

    // Normalised linear interpolation along the shorter arc; t clamped to 0..1.
    static Quat lerp(const Quat& a, const Quat& b, float t);
    // Spherical interpolation along the shorter arc; t clamped to 0..1.
    static Quat slerp(const Quat& a, const Quat& b, float t);
    static Quat slerpUnclamped(const Quat& a, const Quat& b, float t);
    // Turns from towards to by at most maxDegrees.
    static Quat rotateTowards(const Quat& from, const Quat& to, float maxDegrees);
    // Angle in degrees between two rotations, 0..180.
    static float angle(const Quat& a, const Quat& b);
    static constexpr float dot(const Quat& a, const Quat& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }

    Quat normalized() const;
    // Inverse of a unit quaternion (its conjugate).
    constexpr Quat inverse() const { return {-x, -y, -z, w}; }

    // Composition: (a * b) applies b first, then a.
    constexpr Quat operator*(const Quat& q) const {
        return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
                w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    // Rotates a vector.
    Vec3 operator*(const Vec3& v) const {
        Vec3 u{x, y, z};
        Vec3 t = Vec3::cross(u, v) * 2.0f;
        return v + t * w + Vec3::cross(u, t);
    }
    constexpr bool operator==(const Quat& o) const {
        return x == o.x && y == o.y && z == o.z && w == o.w;
    }
    constexpr bool operator!=(const Quat& o) const { return !(*this == o); }

    Vec3 forward() const { return *this * Vec3::forward(); }
    Vec3 up() const { return *this * Vec3::up(); }
    Vec3 right() const { return *this * Vec3::right(); }
};

}  // namespace vl
