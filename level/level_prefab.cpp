#include "level/level_prefab.h"

namespace vl::game {

void LevelPrefab::reportFields(FieldWriter& out) const {
    out.field("prefabnumber", static_cast<int>(prefabnumber));
    out.field("CannotBeCopied", CannotBeCopied);
}

bool isResizableBlockNumber(std::int32_t prefabnumber) {
    return (prefabnumber >= 2 && prefabnumber <= 7) || prefabnumber == 29;
}

void ArrayHolder::reportFields(FieldWriter& out) const { out.field("Array", Array); }

}  // namespace vl::game
