#include "engine/math/quat.h"

#include <algorithm>
#include <cmath>

namespace vl {

Quat Quat::fromEuler(float xDeg, float yDeg, float zDeg) {
    float hx = xDeg * kDeg2Rad * 0.5f, hy = yDeg * kDeg2Rad * 0.5f, hz = zDeg * kDeg2Rad * 0.5f;
    Quat qx{std::sin(hx), 0, 0, std::cos(hx)};
    Quat qy{0, std::sin(hy), 0, std::cos(hy)};
    Quat qz{0, 0, std::sin(hz), std::cos(hz)};
    return qy * qx * qz;
}

namespace {
float wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    // fmod of a tiny negative number can round up to exactly 360; -0 would be written
    // out as "-0".
    if (r >= 360.0f || r == 0.0f) r = 0.0f;
    return r;
}
}  // namespace

Vec3 Quat::euler() const {
    // Worked in double: near the straight up and down poses the angles depend on small
    // differences of matrix entries that float would lose.
    double qx = x, qy = y, qz = z, qw = w;
    double n = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
    if (n < 1e-12 || !std::isfinite(n)) return {};
    qx /= n;
    qy /= n;
    qz /= n;
    qw /= n;
    // Rotation matrix entries of R = Ry * Rx * Rz that the decomposition needs.
    double m00 = 1.0 - 2.0 * (qy * qy + qz * qz);
    double m01 = 2.0 * (qx * qy - qw * qz);
    double m10 = 2.0 * (qx * qy + qw * qz);
    double m11 = 1.0 - 2.0 * (qx * qx + qz * qz);
    double m12 = 2.0 * (qy * qz - qw * qx);
    double m20 = 2.0 * (qx * qz - qw * qy);
    double m21 = 2.0 * (qy * qz + qw * qx);

    constexpr double kToDeg = 180.0 / 3.14159265358979323846;
    // Row 1 of R is (cos x sin z, cos x cos z, -sin x).
    double cosX = std::hypot(m10, m11);
    double exDeg, eyDeg, ezDeg;
    if (cosX < 1e-6) {
        // Looking straight up or down: roll folds into yaw.
        exDeg = m12 < 0 ? 90.0 : -90.0;
        ezDeg = 0.0;
        eyDeg = std::atan2(-m20, m00) * kToDeg;
    } else {
        double ez = std::atan2(m10, m11);
        double ex = std::atan2(-m12, cosX);
        // Yaw from R * Rz(-z) = Ry * Rx, so that it stays consistent with the roll found
        // even when that roll is poorly determined close to the poles.
        double sz = std::sin(ez), cz = std::cos(ez);
        double ey = std::atan2(-(m20 * cz - m21 * sz), m00 * cz - m01 * sz);
        exDeg = ex * kToDeg;
        eyDeg = ey * kToDeg;
        ezDeg = ez * kToDeg;
    }
    return {wrap360(static_cast<float>(exDeg)), wrap360(static_cast<float>(eyDeg)),
            wrap360(static_cast<float>(ezDeg))};
}

Quat Quat::angleAxis(float angleDeg, const Vec3& axis) {
    Vec3 n = axis.normalized();
    if (n.lengthSquared() == 0.0f) return identity();
    float h = angleDeg * kDeg2Rad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

namespace {
Quat fromBasis(const Vec3& r, const Vec3& u, const Vec3& f) {
    // Columns r, u, f of a rotation matrix.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quat q;
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q.w = 0.25f * s;
        q.x = (m21 - m12) / s;
        q.y = (m02 - m20) / s;
        q.z = (m10 - m01) / s;
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q.w = (m21 - m12) / s;
        q.x = 0.25f * s;
        q.y = (m01 + m10) / s;
        q.z = (m02 + m20) / s;
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q.w = (m02 - m20) / s;
        q.x = (m01 + m10) / s;
        q.y = 0.25f * s;
        q.z = (m12 + m21) / s;
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q.w = (m10 - m01) / s;
        q.x = (m02 + m20) / s;
        q.y = (m12 + m21) / s;
        q.z = 0.25f * s;
    }
    return q.normalized();
}
}  // namespace

Quat Quat::lookRotation(const Vec3& forward, const Vec3& up) {
    Vec3 f = forward.normalized();
    if (f.lengthSquared() == 0.0f) return identity();
    Vec3 r = Vec3::cross(up.normalized(), f);
    float rLength = r.length();
    if (rLength < 1e-6f) {
        // Forward is parallel to up (or up is zero): keep the turn of the shortest arc.
        return fromToRotation(Vec3::forward(), f);
    }
    // Divided here: normalized() would zero a cross product shorter than 1e-5.
    r = r / rLength;
    Vec3 u = Vec3::cross(f, r);
    return fromBasis(r, u, f);
}

Quat Quat::fromToRotation(const Vec3& from, const Vec3& to) {
    Vec3 a = from.normalized(), b = to.normalized();
    if (a.lengthSquared() == 0.0f || b.lengthSquared() == 0.0f) return identity();
    float d = Vec3::dot(a, b);
    if (d < -0.999999f) {
        Vec3 axis = Vec3::cross(Vec3::right(), a);
        if (axis.lengthSquared() < 1e-6f) axis = Vec3::cross(Vec3::up(), a);
        return angleAxis(180.0f, axis);
    }
    Vec3 c = Vec3::cross(a, b);
    return Quat{c.x, c.y, c.z, 1.0f + d}.normalized();
}

Quat Quat::normalized() const {
    float l = std::sqrt(x * x + y * y + z * z + w * w);
    if (l < 1e-12f || !std::isfinite(l)) return identity();
    return {x / l, y / l, z / l, w / l};
}

Quat Quat::lerp(const Quat& a, const Quat& b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    float sign = dot(a, b) < 0 ? -1.0f : 1.0f;
    Quat r{a.x + (b.x * sign - a.x) * t, a.y + (b.y * sign - a.y) * t,
           a.z + (b.z * sign - a.z) * t, a.w + (b.w * sign - a.w) * t};
    return r.normalized();
}

Quat Quat::slerpUnclamped(const Quat& a, const Quat& b0, float t) {
    Quat b = b0;
    float d = dot(a, b);
    if (d < 0) {
        d = -d;
        b = {-b.x, -b.y, -b.z, -b.w};
    }
    if (d > 0.9995f) {
        Quat r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
               a.w + (b.w - a.w) * t};
        return r.normalized();
    }
    float theta = std::acos(std::clamp(d, -1.0f, 1.0f));
    float s = std::sin(theta);
    float wa = std::sin((1 - t) * theta) / s, wb = std::sin(t * theta) / s;
    return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb,
                a.w * wa + b.w * wb}
        .normalized();
}

Quat Quat::slerp(const Quat& a, const Quat& b, float t) {
    return slerpUnclamped(a, b, std::clamp(t, 0.0f, 1.0f));
}

float Quat::angle(const Quat& a, const Quat& b) {
    // Half-angle from the relative rotation with atan2: acos of the dot product loses
    // turns below about a fifth of a degree.
    Quat d = a.normalized().inverse() * b.normalized();
    float s = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return 2.0f * std::atan2(s, std::fabs(d.w)) * kRad2Deg;
}

Quat Quat::rotateTowards(const Quat& from, const Quat& to, float maxDegrees) {
    float ang = angle(from, to);
    if (ang == 0.0f) return to;
    return slerpUnclamped(from, to, std::min(1.0f, maxDegrees / ang));
}

}  // namespace vl
