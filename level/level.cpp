/*
 * Writes the level record's rules and names to the field report; a password appears as "(set)" or
 * empty, so its text stays out.
 */
#include "level/level.h"

namespace vl::game {

void Level::reportFields(FieldWriter& out) const {
    out.field("RunLevel", RunLevel);
    out.field("CombatLevel", CombatLevel);
    out.field("CanDash", CanDash);
    out.field("CanStim", CanStim);
    out.field("CanGrapple", CanGrapple);
    out.field("CanShield", CanShield);
    out.field("CanCrash", CanCrash);
    out.field("LevelName", LevelName);
    out.field("CreatorName", CreatorName);
    out.field("Password", Password.empty() ? "" : "(set)");
}

}  // namespace vl::game
