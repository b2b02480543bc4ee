// The level record: one on every level root (each official level, and the holder a custom
// level is built into). It carries the level's rules and identity and has no behaviour.
#pragma once

#include <string>

#include "engine/core/component.h"

namespace vl::game {

class Level : public Component {
    VL_COMPONENT(Level)
  public:
    // Won at the finish. When false the level is played as a combat level (won when every
    // robot is destroyed), whatever CombatLevel says.
    bool RunLevel = false;
    bool CombatLevel = false;
    // The abilities the level allows.
    bool CanDash = false;
    bool CanStim = false;
    bool CanGrapple = false;
    bool CanShield = false;
    bool CanCrash = false;
    // A custom level's title and author, shown on the end panel.
    std::string LevelName;
    std::string CreatorName;
    // The creator's edit lock of a custom level (empty: none).
    std::string Password;

    void reportFields(FieldWriter& out) const override;
};

}  // namespace vl::game
