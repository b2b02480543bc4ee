// Resizable blocks: the boxes most custom levels are built from.
//
// A block is a root (carrying its LevelPrefab and its position) with one child, the body
// "CubeScale", whose local scale is the block's size and whose rotation is the block's. The
// body carries both components below; its collider is its child "EasyBlock".
//
// EasyCubeNew keeps root and body consistent after every change (UpdateScale):
//   1. a size left on the root (a block rebuilt from a level file) moves into the body, so
//      that the next save, which stores the body's size, keeps it;
//   2. a body moved away from the root (the editor moves the body) carries the root along;
//   3. the decoration group turns with the body, the trims stretch to the body's size, the
//      connectors follow their end points;
//   4. the face decorations are recomputed (EasyCubePrefab).
//
// EasyCubePrefab hides the decorations of each face that touches another block of the same
// kind (same tag), so that joined blocks read as one surface. Faces are recomputed only when
// the block itself changes, or for every block when the editor asks.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/layers.h"
#include "engine/core/ref.h"

namespace vl {
class SceneObject;
}

namespace vl::game {

class BlueDecoration;

// Metres a neighbour test reaches beyond the body's size on its axis.
inline constexpr float kFaceReachBeyond = 0.3f;

class EasyCubeNew : public Component {
    VL_COMPONENT(EasyCubeNew)
  public:
    // Every face decoration always stays shown.
    bool NoAutoRemove = false;
    // Trims along the body's X, Y and Z edges, each stretched along its own Z axis.
    std::vector<Ref<SceneObject>> x, y, z;
    // Connectors; the parent of the second is the decoration group that turns with the body.
    std::vector<Ref<BlueDecoration>> bd;
    // The decoration group is not turned.
    bool NoDecoration = false;
    // The body's parent, taken at every update.
    Ref<SceneObject> root;

    void onStart() override { UpdateScale(); }
    void UpdateScale();
    void reportFields(FieldWriter& out) const override;
};

class EasyCubePrefab : public Component {
    VL_COMPONENT(EasyCubePrefab)
  public:
    // An extra decoration shown when the block starts (may be absent).
    Ref<SceneObject> BlueDecoration;
    // The decorations of the faces up, -right, right, forward, -forward and -up of the body.
    std::vector<Ref<SceneObject>> Top, Left, Right, Front, Back, Bottom;
    // The layers the neighbour tests hit.
    std::uint32_t layer = kAllLayers;

    void onStart() override;
    // Shows every face decoration.
    void AddDecoration();
    // Shows every face, then hides those that touch a neighbour block of the same tag.
    void RemoveBlueDecoration();
    void reportFields(FieldWriter& out) const override;
};

}  // namespace vl::game
