// Vectors of the game's world frame: left-handed, Y up, X right, Z forward.
// Plain value types; every operation is inline and allocation-free.
#pragma once

#include <cmath>
#include <limits>

namespace vl {

// Smallest positive normal float; "is this value zero" tests in gameplay code use it.
constexpr float kEpsilon = std::numeric_limits<float>::min();
constexpr float kPi = 3.14159265358979323846f;
// Angles at this header's interface are in degrees while the C math functions work in radians. 90
// * kDeg2Rad is about 1.5708, which is kPi / 2.
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

struct Vec2 {
    float x = 0, y = 0;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
    Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
    // Exact comparison with no tolerance: -0 equals 0, and a vector holding NaN is unequal even to
    // itself.
    constexpr bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const Vec2& o) const { return !(*this == o); }

    // The squares are summed in float, so a component above about 1.8e19 makes the result
    // infinite; normalized() relies on seeing that infinity.
    float length() const { return std::sqrt(x * x + y * y); }
    constexpr float lengthSquared() const { return x * x + y * y; }
    // Unit vector; zero for vectors shorter than 1e-5 or not finite.
    Vec2 normalized() const {
        // (3, 4) has length 5 and gives (0.6, 0.8). The retry factor 2^-70 is about 8.5e-22, so
        // even the largest float, 3.4e38, shrinks to about 2.9e17, whose square fits; the
        // recursion therefore goes one level deep at most.
        float l = length();
        if (l > 1e-5f && std::isfinite(l)) return {x / l, y / l};
        // Components above about 1e19 overflow the squared length: scale down and retry.
        if (std::isinf(l) && std::isfinite(x) && std::isfinite(y))
            return (*this * 0x1p-70f).normalized();
        // Reached by vectors too short to hold a direction and by those with a NaN or infinite
        // component, so callers can test the result for zero length instead of checking the input.
        return {};
    }
    static constexpr float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
    static float distance(Vec2 a, Vec2 b) { return (a - b).length(); }
};

constexpr Vec2 operator*(float s, Vec2 v) { return v * s; }

struct Vec3 {
    float x = 0, y = 0, z = 0;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    static constexpr Vec3 zero() { return {0, 0, 0}; }
    static constexpr Vec3 one() { return {1, 1, 1}; }
    static constexpr Vec3 up() { return {0, 1, 0}; }
    static constexpr Vec3 down() { return {0, -1, 0}; }
    static constexpr Vec3 right() { return {1, 0, 0}; }
    static constexpr Vec3 left() { return {-1, 0, 0}; }
    static constexpr Vec3 forward() { return {0, 0, 1}; }
    static constexpr Vec3 back() { return {0, 0, -1}; }

    constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    // No check for zero: the division follows IEEE rules and yields infinities or NaN, so callers
    // test the divisor first, as moveTowards does.
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vec3& operator-=(const Vec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vec3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
    constexpr bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
    constexpr bool operator!=(const Vec3& o) const { return !(*this == o); }
    // Index 0 is x and 1 is y; every other index lands on z, with no range check.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    float length() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr float lengthSquared() const { return x * x + y * y + z * z; }
    // Unit vector; zero for vectors shorter than 1e-5 or not finite (never NaN).
    Vec3 normalized() const {
        float l = length();
        // A NaN length fails both this test and the infinity test below, and so ends at the zero
        // return.
        if (l > 1e-5f && std::isfinite(l)) return {x / l, y / l, z / l};
        // Components above about 1e19 overflow the squared length: scale down and retry.
        if (std::isinf(l) && isFinite()) return (*this * 0x1p-70f).normalized();
        return {};
    }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

    static constexpr float dot(const Vec3& a, const Vec3& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z;
    }
    // Order matters: swapping the arguments flips the sign. In this frame right x up = forward and
    // up x forward = right. Parallel inputs give zero.
    static constexpr Vec3 cross(const Vec3& a, const Vec3& b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    // Component-wise product.
    static constexpr Vec3 scale(const Vec3& a, const Vec3& b) {
        return {a.x * b.x, a.y * b.y, a.z * b.z};
    }
    static float distance(const Vec3& a, const Vec3& b) { return (a - b).length(); }
    // t is clamped to 0..1.
    static Vec3 lerp(const Vec3& a, const Vec3& b, float t) {
        // Both comparisons are false for NaN, so a NaN t passes through to the result.
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        return a + (b - a) * t;
    }
    // t below 0 or above 1 extrapolates past a or b: t = 2 lands as far beyond b as b is from a.
    static constexpr Vec3 lerpUnclamped(const Vec3& a, const Vec3& b, float t) {
        return a + (b - a) * t;
    }
    static Vec3 moveTowards(const Vec3& current, const Vec3& target, float maxDelta) {
        Vec3 d = target - current;
        float l = d.length();
        // Returning target itself makes the arrival exact and prevents overshoot. The zero test
        // matters when maxDelta is negative, where the first test fails and the division below
        // would be 0 / 0.
        if (l <= maxDelta || l == 0.0f) return target;
        // From the origin towards (10, 0, 0) with maxDelta 3 this gives (3, 0, 0). A negative
        // maxDelta moves away from target.
        return current + d / l * maxDelta;
    }
    static Vec3 project(const Vec3& v, const Vec3& onNormal) {
        float sq = onNormal.lengthSquared();
        if (sq < kEpsilon) return {};
        // Dividing by the squared length means onNormal need not be a unit vector: (3, 4, 0) onto
        // (2, 0, 0) is 6 / 4 = 1.5 times it, or (3, 0, 0).
        return onNormal * (dot(v, onNormal) / sq);
    }
    static Vec3 projectOnPlane(const Vec3& v, const Vec3& planeNormal) {
        // A near-zero planeNormal makes project() return zero, so v comes back unchanged.
        return v - project(v, planeNormal);
    }
    static Vec3 reflect(const Vec3& dir, const Vec3& normal) {
        // normal must have unit length, but its sign does not matter: (1, -1, 0) against (0, 1, 0)
        // or (0, -1, 0) gives (1, 1, 0).
        return dir - normal * (2.0f * dot(dir, normal));
    }
    static Vec3 clampLength(const Vec3& v, float maxLength) {
        float sq = v.lengthSquared();
        // Comparing squares saves the root for vectors already within the limit. (6, 8, 0) with
        // limit 5 has 100 > 25 and becomes (3, 4, 0). The squaring hides the sign of maxLength,
        // which should not be negative.
        if (sq > maxLength * maxLength) return v.normalized() * maxLength;
        return v;
    }
    // Unsigned angle in degrees between two directions, 0..180.
    static float angle(const Vec3& a, const Vec3& b) {
        float d = std::sqrt(a.lengthSquared() * b.lengthSquared());
        // d is the product of the two lengths; when it is this small there is no usable direction,
        // and the angle reads as 0.
        if (d < 1e-15f) return 0.0f;
        float c = dot(a, b) / d;
        // Rounding can push the cosine of parallel vectors just past 1, where acos would return
        // NaN.
        c = c < -1 ? -1 : (c > 1 ? 1 : c);
        return std::acos(c) * kRad2Deg;
    }
    // Angle from a to b in degrees, signed by the turn about axis.
    static float signedAngle(const Vec3& a, const Vec3& b, const Vec3& axis) {
        float ang = angle(a, b);
        // Only the sign of this product counts, so axis may have any length. From forward to right
        // about up the cross product is (0, 1, 0), giving +90. A zero product keeps the angle
        // positive, so opposite vectors give +180.
        float s = dot(axis, cross(a, b));
        return s < 0 ? -ang : ang;
    }
    static Vec3 min(const Vec3& a, const Vec3& b) {
        // fmin returns the other operand when one is NaN, so a NaN component is dropped in favour
        // of a number.
        return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)};
    }
    static Vec3 max(const Vec3& a, const Vec3& b) {
        return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)};
    }
};

constexpr Vec3 operator*(float s, const Vec3& v) { return v * s; }

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vec4() = default;
    constexpr Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr Vec4(const Vec3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
    // Drops w without dividing by it.
    constexpr Vec3 xyz() const { return {x, y, z}; }
    constexpr bool operator==(const Vec4& o) const {
        return x == o.x && y == o.y && z == o.z && w == o.w;
    }
};

// RGBA colour, components 0..1 (linear values are the renderer's business).
struct Color {
    // The default is opaque white, unlike the vectors, which start at zero.
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr Color withAlpha(float alpha) const { return {r, g, b, alpha}; }
    constexpr bool operator==(const Color& o) const {
        return r == o.r && g == o.g && b == o.b && a == o.a;
    }
    constexpr bool operator!=(const Color& o) const { return !(*this == o); }
    static Color lerp(const Color& a, const Color& b, float t) {
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        // Alpha is blended like the other channels, and the clamped t keeps the result between the
        // two colours.
        return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                a.a + (b.a - a.a) * t};
    }
};

}  // namespace vl
