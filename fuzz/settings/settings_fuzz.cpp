// Fuzzes the reader of the settings file data.json. Any bytes: no crash, every member the
// record takes is usable (Transparency within 0..1, positive sizes), and a record written
// and read back is the same record.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "engine/storage/json_file.h"
#include "fuzz/fuzz_support.h"
#include "settings/save_game.h"

namespace {

constexpr const char* kTarget = "settings_fuzz";

bool same(const vl::game::SaveGame& a, const vl::game::SaveGame& b) {
    return a.ResolutionSetting == b.ResolutionSetting && a.QualitySetting == b.QualitySetting &&
           a.ImageEffects == b.ImageEffects && a.Transparency == b.Transparency &&
           a.NativeWidth == b.NativeWidth && a.NativeHeight == b.NativeHeight;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using vl::fuzz::require;
    using vl::game::SaveGame;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    vl::storage::JsonReadResult parsed = vl::storage::parseJson(text, "data.json");
    if (!parsed.ok || !parsed.value.is_object()) return 0;
    const SaveGame record = SaveGame::fromJson(parsed.value, "data.json");
    require(record.Transparency >= 0.0f && record.Transparency <= 1.0f, kTarget,
            "Transparency outside 0..1", text);
    require(record.NativeWidth > 0 && record.NativeHeight > 0, kTarget, "a size is not positive",
            text);

    // What FileManager::Save writes, read back the way FileManager::Load reads it.
    const std::string saved = vl::game::FileManager::textOf(record);
    vl::storage::JsonReadResult again = vl::storage::parseJson(saved, "data.json");
    require(again.ok && again.value.is_object(), kTarget, "a saved record does not parse", saved);
    require(same(SaveGame::fromJson(again.value, "data.json"), record), kTarget,
            "a record changed in a round trip", saved);
    return 0;
}
