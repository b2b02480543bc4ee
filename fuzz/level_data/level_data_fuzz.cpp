// Fuzzes the reader of official level files: any bytes go through the bounded JSON parse and
// the level reader. Neither may crash, hang or overflow; a level the reader accepts holds
// only finite values within its limits.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "engine/storage/json_file.h"
#include "fuzz/fuzz_support.h"
#include "level/level_data.h"

namespace {

constexpr const char* kTarget = "level_data_fuzz";

bool within(const vl::Vec3& v, float limit) {
    return std::fabs(v.x) <= limit && std::fabs(v.y) <= limit && std::fabs(v.z) <= limit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using vl::fuzz::require;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    vl::storage::JsonReadResult parsed = vl::storage::parseJson(text, "fuzz.json");
    require(parsed.ok != !parsed.error.empty(), kTarget, "a parse result and its error disagree",
            text);
    if (!parsed.ok) return 0;
    vl::game::LevelDataResult level = vl::game::parseLevelData(parsed.value, "fuzz.json");
    for (const std::string& e : level.errors)
        require(e.rfind("fuzz.json", 0) == 0, kTarget, "an error does not name the file", e);
    if (!level.ok()) return 0;
    const vl::game::LevelData& l = level.level;
    require(!l.name.empty() && l.name.size() <= vl::game::kMaxLevelNameBytes, kTarget,
            "accepted a bad name", l.name);
    require(l.blocks.size() <= vl::game::kMaxLevelBlocks, kTarget, "too many blocks");
    require(l.volumes.size() <= vl::game::kMaxLevelVolumes, kTarget, "too many volumes");
    for (const vl::game::LevelBlock& b : l.blocks) {
        require(within(b.position, vl::game::kMaxLevelCoordinate), kTarget, "block position");
        require(within(b.scale, vl::game::kMaxLevelCoordinate) && b.scale.x > 0 && b.scale.y > 0 &&
                    b.scale.z > 0,
                kTarget, "block scale");
        require(b.rotation.isFinite(), kTarget, "block rotation");
    }
    for (const vl::game::LevelVolume& v : l.volumes) {
        require(within(v.position, vl::game::kMaxLevelCoordinate), kTarget, "volume position");
        require(v.scale.x > 0 && v.scale.y > 0 && v.scale.z > 0, kTarget, "volume scale");
        require(!v.kind.empty(), kTarget, "volume kind");
        // The fields are copied into the scene's components: they must copy and print.
        const nlohmann::json copy = v.fields;
        require(copy == v.fields && !copy.dump().empty(), kTarget, "volume fields");
    }
    return 0;
}
