#include "engine/render/mesh.h"

#include <array>
#include <atomic>
#include <cmath>
#include <mutex>

namespace vl {

// --- Mesh ---

namespace {
std::atomic<std::uint64_t> nextMeshId{1};
}

Mesh::Mesh() : id_(nextMeshId.fetch_add(1)) {}

void Mesh::recalculateBounds() {
    bounds_ = {};
    for (const Vec3& p : positions) bounds_.encapsulate(p);
}

void Mesh::recalculateNormals() {
    normals.assign(positions.size(), Vec3{});
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        std::uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a >= positions.size() || b >= positions.size() || c >= positions.size()) continue;
        // Not normalised: longer for larger triangles, which weights the average by area.
        Vec3 n = Vec3::cross(positions[b] - positions[a], positions[c] - positions[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (Vec3& n : normals) {
        Vec3 u = n.normalized();
        n = u.lengthSquared() > 0 ? u : Vec3::up();
    }
}

std::string Mesh::validate() const {
    if (normals.size() != positions.size())
        return "mesh '" + name + "': " + std::to_string(normals.size()) + " normals for " +
               std::to_string(positions.size()) + " positions";
    if (uvs.size() != positions.size())
        return "mesh '" + name + "': " + std::to_string(uvs.size()) + " uvs for " +
               std::to_string(positions.size()) + " positions";
    if (indices.size() % 3 != 0)
        return "mesh '" + name + "': " + std::to_string(indices.size()) +
               " indices is not a whole number of triangles";
    for (std::size_t i = 0; i < indices.size(); ++i)
        if (indices[i] >= positions.size())
            return "mesh '" + name + "': index " + std::to_string(i) + " is " +
                   std::to_string(indices[i]) + ", past the " + std::to_string(positions.size()) +
                   " vertices";
    for (std::size_t i = 0; i < positions.size(); ++i)
        if (!positions[i].isFinite() || !normals[i].isFinite())
            return "mesh '" + name + "': vertex " + std::to_string(i) + " is not finite";
    return {};
}

const char* primitiveShapeName(PrimitiveShape shape) {
    switch (shape) {
        case PrimitiveShape::Box:
            return "Box";
        case PrimitiveShape::Ramp:
            return "Ramp";
        case PrimitiveShape::Cylinder:
            return "Cylinder";
        case PrimitiveShape::Capsule:
            return "Capsule";
        case PrimitiveShape::Sphere:
            return "Sphere";
        case PrimitiveShape::Plane:
            return "Plane";
    }
    return "Unknown";
}

// --- Makers ---

namespace {

class Builder {
  public:
    // Triangles whose cross(b - a, c - a) has a squared length below degenerate are dropped.
    explicit Builder(std::string name, float degenerate = 1e-14f)
        : mesh_(std::make_shared<Mesh>()), degenerate_(degenerate) {
        mesh_->name = std::move(name);
    }

    std::uint32_t vertex(const Vec3& p, const Vec3& n, const Vec2& uv) {
        mesh_->positions.push_back(p);
        mesh_->normals.push_back(n.normalized());
        mesh_->uvs.push_back(uv);
        return static_cast<std::uint32_t>(mesh_->positions.size() - 1);
    }

    // A triangle facing the way its vertex normals point: the order is flipped when the
    // corners would wind the other way, so every maker gets the front faces right. Corners
    // without normals (zero) keep the order given.
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        const auto& p = mesh_->positions;
        const auto& n = mesh_->normals;
        Vec3 face = Vec3::cross(p[b] - p[a], p[c] - p[a]);
        if (face.lengthSquared() < degenerate_) return;  // degenerate (a pole of a sphere)
        if (Vec3::dot(face, n[a] + n[b] + n[c]) < 0) std::swap(b, c);
        mesh_->indices.insert(mesh_->indices.end(), {a, b, c});
    }

    // A flat quad with corners in order around its edge.
    void quad(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& n) {
        std::uint32_t a = vertex(p0, n, {0, 0});
        std::uint32_t b = vertex(p1, n, {1, 0});
        std::uint32_t c = vertex(p2, n, {1, 1});
        std::uint32_t d = vertex(p3, n, {0, 1});
        triangle(a, b, c);
        triangle(a, c, d);
    }

    void setFlat() { mesh_->flatShaded = true; }

    // Normals from the triangles, for a maker whose vertices came without them.
    void smoothNormals() { mesh_->recalculateNormals(); }
    // Gives two vertices at one place (a seam) the average of their normals.
    void shareNormal(std::uint32_t a, std::uint32_t b) {
        auto& n = mesh_->normals;
        const Vec3 shared = (n[a] + n[b]).normalized();
        if (shared.lengthSquared() > 0.0f) n[a] = n[b] = shared;
    }

    MeshHandle finish() {
        mesh_->recalculateBounds();
        return mesh_;
    }

  private:
    std::shared_ptr<Mesh> mesh_;
    float degenerate_;
};

// Flat disc of radius r at height y facing normal ny (+1 up, -1 down).
void disc(Builder& b, int segments, float r, float y, float ny) {
    Vec3 n{0, ny, 0};
    std::uint32_t centre = b.vertex({0, y, 0}, n, {0.5f, 0.5f});
    for (int i = 0; i <= segments; ++i) {
        float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
        float c = std::cos(a), s = std::sin(a);
        std::uint32_t v = b.vertex({c * r, y, s * r}, n, {0.5f + 0.5f * c, 0.5f + 0.5f * s});
        if (i > 0) b.triangle(centre, v - 1, v);
    }
}

// A surface of revolution around Y: rings from bottom to top, each a (radius, height,
// normal radial part, normal y part, v) profile point.
struct ProfilePoint {
    float radius, y, nr, ny, v;
};

void lathe(Builder& b, int segments, const ProfilePoint* profile, int count) {
    std::uint32_t base = 0;
    for (int r = 0; r < count; ++r) {
        const ProfilePoint& pp = profile[r];
        for (int i = 0; i <= segments; ++i) {
            float u = static_cast<float>(i) / static_cast<float>(segments);
            float a = 2.0f * kPi * u;
            float c = std::cos(a), s = std::sin(a);
            std::uint32_t v = b.vertex({c * pp.radius, pp.y, s * pp.radius},
                                       {c * pp.nr, pp.ny, s * pp.nr}, {u, pp.v});
            if (r == 0 && i == 0) base = v;
        }
    }
    const std::uint32_t stride = static_cast<std::uint32_t>(segments + 1);
    for (int r = 0; r + 1 < count; ++r)
        for (int i = 0; i < segments; ++i) {
            std::uint32_t a = base + static_cast<std::uint32_t>(r) * stride + i;
            std::uint32_t c = a + stride;
            b.triangle(a, a + 1, c + 1);
            b.triangle(a, c + 1, c);
        }
}

}  // namespace

namespace meshes {

MeshHandle box() {
    Builder b("Box");
    b.setFlat();
    const float h = 0.5f;
    // Each face: its normal n and two edge directions u, v with cross(u, v) = n.
    const std::array<std::array<Vec3, 3>, 6> faces{{
        {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}},
        {Vec3{-1, 0, 0}, Vec3{0, 0, 1}, Vec3{0, 1, 0}},
        {Vec3{0, 1, 0}, Vec3{0, 0, 1}, Vec3{1, 0, 0}},
        {Vec3{0, -1, 0}, Vec3{1, 0, 0}, Vec3{0, 0, 1}},
        {Vec3{0, 0, 1}, Vec3{1, 0, 0}, Vec3{0, 1, 0}},
        {Vec3{0, 0, -1}, Vec3{0, 1, 0}, Vec3{1, 0, 0}},
    }};
    for (const auto& f : faces) {
        Vec3 c = f[0] * h, u = f[1] * h, v = f[2] * h;
        b.quad(c - u - v, c + u - v, c + u + v, c - u + v, f[0]);
    }
    return b.finish();
}

MeshHandle ramp() {
    Builder b("Ramp");
    b.setFlat();
    const float h = 0.5f;
    // Bottom, the vertical face at +Z, the slope, and the two side triangles.
    b.quad({-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}, Vec3::down());
    b.quad({-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}, Vec3::forward());
    Vec3 slope = Vec3{0, 1, -1}.normalized();
    b.quad({-h, -h, -h}, {h, -h, -h}, {h, h, h}, {-h, h, h}, slope);
    for (float sx : {-1.0f, 1.0f}) {
        Vec3 n{sx, 0, 0};
        std::uint32_t p0 = b.vertex({sx * h, -h, -h}, n, {0, 0});
        std::uint32_t p1 = b.vertex({sx * h, -h, h}, n, {1, 0});
        std::uint32_t p2 = b.vertex({sx * h, h, h}, n, {1, 1});
        b.triangle(p0, p1, p2);
    }
    return b.finish();
}

MeshHandle cylinder(int segments) {
    if (segments < 3) segments = 3;
    Builder b("Cylinder");
    const ProfilePoint side[2] = {{0.5f, -1.0f, 1, 0, 0}, {0.5f, 1.0f, 1, 0, 1}};
    lathe(b, segments, side, 2);
    disc(b, segments, 0.5f, 1.0f, 1.0f);
    disc(b, segments, 0.5f, -1.0f, -1.0f);
    return b.finish();
}

MeshHandle capsule(int segments, int rings) {
    if (segments < 3) segments = 3;
    if (rings < 1) rings = 1;
    Builder b("Capsule");
    const float r = 0.5f, half = 0.5f;
    std::vector<ProfilePoint> profile;
    // Bottom pole up to the bottom equator, then the top equator up to the top pole.
    for (int i = 0; i <= rings; ++i) {
        float a = -0.5f * kPi + 0.5f * kPi * static_cast<float>(i) / static_cast<float>(rings);
        profile.push_back({r * std::cos(a), -half + r * std::sin(a), std::cos(a), std::sin(a), 0});
    }
    for (int i = 0; i <= rings; ++i) {
        float a = 0.5f * kPi * static_cast<float>(i) / static_cast<float>(rings);
        profile.push_back({r * std::cos(a), half + r * std::sin(a), std::cos(a), std::sin(a), 0});
    }
    for (ProfilePoint& p : profile) p.v = (p.y + 1.0f) * 0.5f;
    lathe(b, segments, profile.data(), static_cast<int>(profile.size()));
    return b.finish();
}

MeshHandle sphere(int segments, int rings) {
    if (segments < 3) segments = 3;
    if (rings < 2) rings = 2;
    Builder b("Sphere");
    std::vector<ProfilePoint> profile;
    for (int i = 0; i <= rings; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(rings);
        float a = -0.5f * kPi + kPi * t;
        profile.push_back({0.5f * std::cos(a), 0.5f * std::sin(a), std::cos(a), std::sin(a), t});
    }
    lathe(b, segments, profile.data(), static_cast<int>(profile.size()));
    return b.finish();
}

MeshHandle plane(float size, int cells) {
    if (cells < 1) cells = 1;
    if (!(size > 0) || !std::isfinite(size)) size = 10.0f;
    Builder b("Plane");
    b.setFlat();
    const float h = size * 0.5f;
    const std::uint32_t stride = static_cast<std::uint32_t>(cells + 1);
    std::uint32_t base = 0;
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x) {
            float u = static_cast<float>(x) / static_cast<float>(cells);
            float v = static_cast<float>(z) / static_cast<float>(cells);
            std::uint32_t i = b.vertex({-h + size * u, 0, -h + size * v}, Vec3::up(), {u, v});
            if (x == 0 && z == 0) base = i;
        }
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x) {
            std::uint32_t a = base + static_cast<std::uint32_t>(z) * stride + x;
            b.triangle(a, a + 1, a + stride + 1);
            b.triangle(a, a + stride + 1, a + stride);
        }
    return b.finish();
}

MeshHandle loft(const std::vector<LoftSection>& sections, int segments, float exponent,
                std::string name) {
    // Limbs are a few centimetres across: only triangles of no size at all are dropped.
    Builder b(std::move(name), 1e-16f);
    if (sections.size() < 2) return b.finish();
    if (segments < 3) segments = 3;
    if (!(exponent > 0.1f) || !std::isfinite(exponent)) exponent = 2.0f;
    const std::uint32_t stride = static_cast<std::uint32_t>(segments + 1);
    const float power = 2.0f / exponent;
    // A point of section s at angle index i, anticlockwise seen from +z.
    auto ring = [&](const LoftSection& s, int i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
        const float c = std::cos(a), n = std::sin(a);
        const float x = std::copysign(std::pow(std::fabs(c), power), c);
        const float y = std::copysign(std::pow(std::fabs(n), power), n);
        return Vec3{s.center.x + s.halfSize.x * x, s.center.y + s.halfSize.y * y, s.z};
    };
    // The normals come from the triangles at the end; counter-clockwise rings along +z make
    // cross(b - a, c - a) point outwards.
    auto add = [&](const Vec3& p, const Vec2& uv) { return b.vertex(p, {}, uv); };

    const std::size_t count = sections.size();
    for (std::size_t r = 0; r < count; ++r)
        for (int i = 0; i <= segments; ++i)
            add(ring(sections[r], i), {static_cast<float>(i) / static_cast<float>(segments),
                                       static_cast<float>(r) / static_cast<float>(count - 1)});
    for (std::uint32_t r = 0; r + 1 < count; ++r)
        for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(segments); ++i) {
            const std::uint32_t a = r * stride + i, c = a + stride;
            b.triangle(a, a + 1, c);
            b.triangle(a + 1, c + 1, c);
        }
    // The caps get vertices of their own so that the rim stays a hard edge.
    for (const bool back : {true, false}) {
        const LoftSection& s = back ? sections.front() : sections.back();
        if (!(s.halfSize.x > 0.0f && s.halfSize.y > 0.0f)) continue;
        const std::uint32_t centre = add({s.center.x, s.center.y, s.z}, {0.5f, 0.5f});
        const std::uint32_t first = centre + 1;
        for (int i = 0; i <= segments; ++i) add(ring(s, i), {0.5f, 0.5f});
        for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(segments); ++i) {
            if (back) {
                b.triangle(centre, first + i + 1, first + i);
            } else {
                b.triangle(centre, first + i, first + i + 1);
            }
        }
    }
    // The seam (angle 0 and a full turn) is one edge: its two columns share their normals.
    b.smoothNormals();
    for (std::uint32_t r = 0; r < count; ++r)
        b.shareNormal(r * stride, r * stride + static_cast<std::uint32_t>(segments));
    return b.finish();
}

}  // namespace meshes

namespace meshes {

MeshHandle withLevels(MeshHandle full, MeshHandle mid, MeshHandle low) {
    // The mesh is not shared yet (it was just made and only this handle holds it), so the
    // levels may still be set.
    auto mesh = std::const_pointer_cast<Mesh>(std::move(full));
    mesh->levels = {{std::move(mid), kMidLevelPixels}, {std::move(low), kLowLevelPixels}};
    return mesh;
}

}  // namespace meshes

using meshes::withLevels;

MeshHandle MeshCache::get(PrimitiveShape shape) {
    static std::mutex mutex;
    static std::array<MeshHandle, 6> cache;
    std::lock_guard<std::mutex> lock(mutex);
    MeshHandle& slot = cache[static_cast<std::size_t>(shape)];
    if (!slot) {
        switch (shape) {
            case PrimitiveShape::Box:
                slot = meshes::box();
                break;
            case PrimitiveShape::Ramp:
                slot = meshes::ramp();
                break;
            case PrimitiveShape::Cylinder:
                slot = withLevels(meshes::cylinder(), meshes::cylinder(12), meshes::cylinder(8));
                break;
            case PrimitiveShape::Capsule:
                slot = withLevels(meshes::capsule(), meshes::capsule(12, 3),
                                  meshes::capsule(8, 2));
                break;
            case PrimitiveShape::Sphere:
                slot = withLevels(meshes::sphere(), meshes::sphere(12, 8), meshes::sphere(8, 6));
                break;
            case PrimitiveShape::Plane:
                slot = meshes::plane();
                break;
        }
    }
    return slot;
}

}  // namespace vl
