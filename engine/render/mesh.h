// Meshes: triangle lists held on the CPU (positions, normals, texture coordinates, indices
// and bounds), shared by handle, plus the procedural makers of the level's primitive shapes.
//
// A mesh is immutable once shared: renderers hold a MeshHandle (shared_ptr<const Mesh>) and
// the GPU backend uploads each mesh once, keyed by its id(), and frees the upload when the
// last handle is gone. To change a shape, make a new mesh.
//
// Every maker builds a unit shape centred on the origin in the left-handed, Y-up frame
// (box: 1 x 1 x 1; sphere: diameter 1; cylinder and capsule: diameter 1, height 2 like the
// level's pillars; plane: 10 x 10 in XZ facing up; ramp: a wedge in the unit box rising
// towards +Z). Triangles wind clockwise seen from outside (the front face in a left-handed
// frame with the usual GL setup of this renderer). Hard edges get split vertices.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/bounds.h"
#include "engine/math/mat4.h"
#include "engine/math/vec.h"

namespace vl {

class Mesh;
using MeshHandle = std::shared_ptr<const Mesh>;

class Mesh {
  public:
    // A cheaper stand-in for the mesh, drawn while the mesh's bounds are smaller on screen
    // than `pixels` across.
    struct Level {
        MeshHandle mesh;
        float pixels = 0.0f;
    };

    std::string name;
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;           // one per position, unit length
    std::vector<Vec2> uvs;               // one per position
    std::vector<std::uint32_t> indices;  // three per triangle
    // Every triangle's three normals are the same (boxes, ramps, planes): the renderer then
    // takes the normal from one vertex instead of interpolating it.
    bool flatShaded = false;
    // Levels of detail, largest limit first; the renderer draws the last one whose limit the
    // mesh stays under, and the shadow pass always the last (the coarsest). Filled by whoever
    // makes the mesh, before it is shared. The primitive cache gives its round shapes two.
    std::vector<Level> levels;

    Mesh();
    // Unique per mesh object, never reused in a run: the backend's cache key.
    std::uint64_t id() const { return id_; }
    const Bounds& bounds() const { return bounds_; }
    std::size_t triangleCount() const { return indices.size() / 3; }
    std::size_t vertexCount() const { return positions.size(); }
    // Recomputes bounds from positions. Call after filling a mesh by hand.
    void recalculateBounds();
    // Smooth normals from the triangles (area weighted). Call after filling a mesh by hand.
    void recalculateNormals();
    // Empty string when the mesh is well formed, else what is wrong (index out of range,
    // array lengths that differ, a NaN position...).
    std::string validate() const;

  private:
    std::uint64_t id_;
    Bounds bounds_;
};

enum class PrimitiveShape { Box, Ramp, Cylinder, Capsule, Sphere, Plane };

// One cross-section of a loft: a rounded rectangle in the XY plane at depth z, centred on
// `center` with half its width and height in `halfSize` (metres). A section of size 0 draws
// the loft together to a point there.
struct LoftSection {
    float z = 0.0f;
    Vec2 center;
    Vec2 halfSize;
};
const char* primitiveShapeName(PrimitiveShape shape);

namespace meshes {
MeshHandle box();
// A wedge in the unit box: the bottom is the full square, the slope rises from the -Z edge
// (height 0) to the +Z edge (full height), where a vertical face closes it.
MeshHandle ramp();
// segments around, at least 3.
MeshHandle cylinder(int segments = 24);
// segments around (at least 3) and rings per half sphere (at least 1).
MeshHandle capsule(int segments = 24, int rings = 6);
MeshHandle sphere(int segments = 24, int rings = 16);
// size x size in XZ, subdivided into cells x cells quads, normal +Y.
MeshHandle plane(float size = 10.0f, int cells = 1);
// A closed tube through the sections (at least two, z increasing), each the superellipse
// |x/a|^p + |y/b|^p = 1 of the given exponent (2: an ellipse; 4: a box with round corners).
// The ends are capped flat; the sides have smooth normals. For limbs, shoes and other shapes
// a box or a capsule draws too crudely. Fewer than two sections give an empty mesh.
MeshHandle loft(const std::vector<LoftSection>& sections, int segments = 24, float exponent = 2.0f,
                std::string name = "Loft");
// Screen sizes (pixels across) below which the coarser levels of a round shape are drawn.
inline constexpr float kMidLevelPixels = 64.0f;
inline constexpr float kLowLevelPixels = 24.0f;
// The freshly made `full` mesh (no other handle may hold it yet) with two coarser levels:
// `mid` under kMidLevelPixels across, `low` under kLowLevelPixels and in the shadow map.
MeshHandle withLevels(MeshHandle full, MeshHandle mid, MeshHandle low);
}  // namespace meshes

// The shared primitive meshes: each shape is made once per run and handed out by handle,
// so that every box of a level shares one mesh (and one instanced batch). The round ones
// (cylinder, capsule, sphere) carry coarser levels for when they are drawn small: half the
// segments under 64 pixels across, a third under 24, each keeping its outline within about a
// pixel of the full shape's.
class MeshCache {
  public:
    static MeshHandle get(PrimitiveShape shape);
};

}  // namespace vl
