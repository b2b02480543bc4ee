// Mesh makers (bounds, outward normals, front-face winding, well-formedness), the mesh
// cache and frustum culling.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/render/frustum.h"
#include "engine/render/mesh.h"

namespace vl {
namespace {

// A table of makers, each with its expected corners and a point inside it, drives one test that
// walks the triangles and checks geometry from the index order. Further tests pin details the
// table can't see: shared corners, cap vertices, odd arguments, and the messages that validate()
// gives for a spoiled mesh. The rest covers the shape cache, transformed bounds and the box test
// of a frustum. The tests share no mutable state, so they can run in any order.
struct MakerCase {
    const char* name;
    MeshHandle (*make)();
    Vec3 min, max;
    Vec3 inside;  // a point inside the closed shapes
};

// The lambdas capture nothing, so they convert to the plain function pointer in make, and they let
// the makers use their default arguments. An inside of {} means the origin. The ramp needs its own
// point because its slope runs through the origin, where the outward test below would give zero
// instead of a positive number.
const MakerCase kMakers[] = {
    {"box", [] { return meshes::box(); }, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {}},
    {"ramp",
     [] { return meshes::ramp(); },
     {-0.5f, -0.5f, -0.5f},
     {0.5f, 0.5f, 0.5f},
     {0, -0.2f, 0.2f}},
    {"cylinder", [] { return meshes::cylinder(); }, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, {}},
    {"capsule", [] { return meshes::capsule(); }, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, {}},
    {"sphere", [] { return meshes::sphere(); }, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {}},
    {"plane", [] { return meshes::plane(); }, {-5, 0, -5}, {5, 0, 5}, {}},
    // A flat cap at the back, a wide section raised a little, drawn to a point at the front.
    {"loft",
     [] {
         // The middle section sets the expected height: centre 0.1 with half-height 0.3 spans -0.2
         // to 0.4. The last section has no extent, which gives the point at z = 1.
         return meshes::loft({{-1.0f, {0, 0}, {0.2f, 0.2f}},
                              {0.0f, {0, 0.1f}, {0.5f, 0.3f}},
                              {1.0f, {0, 0}, {0, 0}}},
                             24, 3.0f);
     },
     {-0.5f, -0.2f, -1},
     {0.5f, 0.4f, 1},
     {0, 0.1f, 0}},
};

void expectNear(const Vec3& a, const Vec3& b, float tol, const char* what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

TEST(MeshMakers, BoundsNormalsAndWinding) {
    for (const MakerCase& c : kMakers) {
        SCOPED_TRACE(c.name);
        MeshHandle m = c.make();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->validate(), "");
        EXPECT_GT(m->triangleCount(), 0u);
        // Round shapes reach their extremes only at segment corners: allow the chord error.
        expectNear(m->bounds().min, c.min, 0.02f, "min");
        expectNear(m->bounds().max, c.max, 0.02f, "max");
        // Indices come in threes, so t / 3 in the messages is the triangle's number.
        for (std::size_t t = 0; t < m->indices.size(); t += 3) {
            const Vec3& a = m->positions[m->indices[t]];
            const Vec3& b = m->positions[m->indices[t + 1]];
            const Vec3& d = m->positions[m->indices[t + 2]];
            // The cross product follows the index order, so its direction is the winding, and its
            // length is twice the triangle's area. Zero length means two corners coincide or all
            // three lie on a line.
            const Vec3 face = Vec3::cross(b - a, d - a);
            ASSERT_GT(face.length(), 0.0f) << "degenerate triangle " << t / 3;
            const Vec3 n = m->normals[m->indices[t]];
            EXPECT_NEAR(n.length(), 1.0f, 1e-4f);
            // Front faces (the winding) agree with the vertex normals...
            EXPECT_GT(Vec3::dot(face, n), 0.0f) << "triangle " << t / 3 << " winds inwards";
            // ...and the normals point away from the inside of closed shapes.
            if (std::string(c.name) != "plane") {
                // Measured from the inside point to the triangle's middle, an outward face gives a
                // positive dot product. Only the sign counts, so face needs no normalising. The
                // plane is left out because it encloses nothing.
                const Vec3 mid = (a + b + d) / 3.0f;
                EXPECT_GT(Vec3::dot(mid - c.inside, face), 0.0f) << "triangle " << t / 3;
            }
        }
    }
}

TEST(MeshMakers, BoxHasHardEdgesAndRampSlopeFacesUpAndBack) {
    MeshHandle box = meshes::box();
    // Six faces with four corners of their own make 24 vertices, and two triangles per face make
    // 12. Sharing the eight corners between faces would force one normal on three faces and round
    // off the edges.
    EXPECT_EQ(box->vertexCount(), 24u);
    EXPECT_EQ(box->triangleCount(), 12u);
    MeshHandle ramp = meshes::ramp();
    // A 45 degree slope has the normal (0, 0.707, -0.707), which passes both limits, while the
    // axis-aligned sides fail at least one of them.
    bool slopeFound = false;
    for (const Vec3& n : ramp->normals)
        if (n.y > 0.5f && n.z < -0.5f) slopeFound = true;
    EXPECT_TRUE(slopeFound);
    // The top edge of the wedge is at +Z: nothing at full height on the -Z side.
    for (const Vec3& p : ramp->positions) {
        if (p.y > 0.49f) {
            EXPECT_GT(p.z, 0.49f);
        }
    }
}

TEST(MeshMakers, LoftCapsItsEndsFlatAndSquaresItsCornersWithTheExponent) {
    const std::vector<LoftSection> tube = {{0, {0, 0}, {1, 1}}, {1, {0, 0}, {1, 1}}};
    // The diagonal of the section: an ellipse reaches 0.707, a squarer curve further out.
    auto diagonalReach = [&](float exponent) {
        float reach = 0.0f;
        for (const Vec3& p : meshes::loft(tube, 32, exponent)->positions)
            if (std::fabs(std::fabs(p.x) - std::fabs(p.y)) < 1e-3f) reach = std::fabs(p.x);
        return reach;
    };
    // On the diagonal x equals y, so the curve |x|^e + |y|^e = 1 gives x = 0.5^(1/e): 0.707 for
    // exponent 2 and about 0.841 for exponent 4, hence the limit of 0.8 below.
    EXPECT_NEAR(diagonalReach(2.0f), std::sqrt(0.5f), 1e-3f);
    EXPECT_GT(diagonalReach(4.0f), 0.8f);
    // The tube's walls run along Z, so their normals have no Z part. A normal close to -Z or +Z
    // therefore marks a cap vertex, and the counts show that caps don't share vertices with the
    // walls.
    int backCap = 0, frontCap = 0;
    MeshHandle m = meshes::loft(tube, 16, 2.0f);
    for (std::size_t i = 0; i < m->positions.size(); ++i) {
        if (m->normals[i].z < -0.99f) ++backCap;
        if (m->normals[i].z > 0.99f) ++frontCap;
    }
    // With 16 segments, 18 is one centre plus 17 rim vertices, one more than the number of
    // segments.
    EXPECT_EQ(backCap, 18) << "the centre and a rim of its own";
    EXPECT_EQ(frontCap, 18);
    EXPECT_EQ(meshes::loft({tube[0]})->triangleCount(), 0u) << "one section is no tube";
}

TEST(MeshMakers, OddArgumentsAreClampedNotBroken) {
    EXPECT_EQ(meshes::cylinder(0)->validate(), "");
    EXPECT_EQ(meshes::sphere(1, 0)->validate(), "");
    EXPECT_EQ(meshes::capsule(-5, -5)->validate(), "");
    EXPECT_EQ(meshes::loft({{0, {}, {1, 1}}, {1, {}, {1, 1}}}, 0, NAN)->validate(), "");
    // Neither argument is usable here, yet the mesh must stay valid and its width must come out as
    // 10, the same as the default plane's -5 to 5.
    MeshHandle p = meshes::plane(NAN, 0);
    EXPECT_EQ(p->validate(), "");
    EXPECT_FLOAT_EQ(p->bounds().size().x, 10.0f);
}

// One mesh is spoiled in one way at a time and repaired before the next fault, so that the message
// found belongs to the fault just made.
TEST(Mesh, ValidateNamesTheFault) {
    Mesh m;
    m.name = "bad";
    m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    m.uvs = {{0, 0}, {0, 0}, {0, 0}};
    m.indices = {0, 1, 5};
    // Three positions allow indices 0 to 2. The message must give both the place in the index
    // list, 2, and the value found there, 5.
    EXPECT_NE(m.validate().find("index 2 is 5"), std::string::npos) << m.validate();
    m.indices = {0, 1};
    EXPECT_NE(m.validate().find("whole number"), std::string::npos);
    m.indices = {0, 1, 2};
    m.positions[1].x = NAN;
    EXPECT_NE(m.validate().find("not finite"), std::string::npos);
    m.positions[1].x = 1;
    // Two uvs now stand against three positions; the per-vertex arrays must have equal lengths.
    m.uvs.pop_back();
    EXPECT_NE(m.validate().find("uvs"), std::string::npos);
}

TEST(Mesh, RecalculateNormalsAndIdsAreUnique) {
    Mesh m;
    m.positions = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    m.indices = {0, 1, 2};
    // The mesh has no normals yet, so this call must also create them, or reading normals[0] below
    // would run past an empty array.
    m.recalculateNormals();
    // cross((0,0,1), (1,0,0)) = (0,1,0).
    expectNear(m.normals[0], {0, 1, 0}, 1e-6f, "normal");
    Mesh other;
    EXPECT_NE(m.id(), other.id());
}

TEST(MeshCache, SharesOneMeshPerShape) {
    EXPECT_EQ(MeshCache::get(PrimitiveShape::Box), MeshCache::get(PrimitiveShape::Box));
    EXPECT_NE(MeshCache::get(PrimitiveShape::Box), MeshCache::get(PrimitiveShape::Ramp));
    EXPECT_EQ(MeshCache::get(PrimitiveShape::Sphere)->name, "Sphere");
}

TEST(Bounds, TransformedCoversTheRotatedCorners) {
    Bounds b{{-1, -1, -1}, {1, 1, 1}};
    // Scaling makes the half-height 2, and the 45 degree turn about Y moves the corner (1, 1) in
    // the XZ plane to a distance of √2 along an axis. The shift by 10 comes last, so X runs from
    // 10 - √2 to 10 + √2.
    Mat4 m = Mat4::trs({10, 0, 0}, Quat::fromEuler(0, 45, 0), {1, 2, 1});
    Bounds w = b.transformed(m);
    const float r = std::sqrt(2.0f);
    expectNear(w.min, {10 - r, -2, -r}, 1e-4f, "min");
    expectNear(w.max, {10 + r, 2, r}, 1e-4f, "max");
    EXPECT_TRUE(Bounds{}.empty());
    // An empty box must stay empty when moved; otherwise it would turn into a real box near x = 10
    // and count as visible.
    EXPECT_TRUE(Bounds{}.transformed(m).empty());
}

// A camera at the origin looking along +Z.
Frustum viewFrustum() {
    // No view matrix is multiplied in, so world space and camera space are the same here.
    Mat4 proj = Mat4::perspective(60.0f, 16.0f / 9.0f, 0.3f, 100.0f);
    return Frustum::fromMatrix(proj);
}

TEST(Frustum, CullsBoxesOutsideTheView) {
    const Frustum f = viewFrustum();
    // The two right-edge cases bracket the side plane. Half the view's width at depth z is
    // tan(30°) × 16/9 × z, about 1.026z, or 30.8 at z = 30. The box at 31.5 starts at 30.5 and is
    // partly in; the one at 33 starts at 32, beyond even the 31.8 reached at its far side, z = 31.
    struct Case {
        const char* name;
        Vec3 centre;
        bool seen;
    } cases[] = {
        {"ahead", {0, 0, 10}, true},
        {"behind the camera", {0, 0, -10}, false},
        {"beyond the far plane", {0, 0, 120}, false},
        {"far to the left", {-50, 0, 10}, false},
        {"straddling the near plane", {0, 0, 0}, true},
        {"above the view", {0, 30, 10}, false},
        {"partly in at the right edge", {31.5f, 0, 30}, true},
        {"just past the right edge", {33.0f, 0, 30}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.intersects(Bounds::fromCenterExtents(c.centre, {1, 1, 1})), c.seen) << c.name;
    EXPECT_FALSE(f.intersects(Bounds{}));
    EXPECT_TRUE(f.contains({0, 0, 5}));
    EXPECT_FALSE(f.contains({0, 0, -5}));
}

}  // namespace
}  // namespace vl
