// Fuzzes the reader of the preference file prefs.json. Any bytes: the reader never crashes,
// and what it accepts survives a save and a second read unchanged (the save writes exactly
// the JSON of toJson()).
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/storage/preference_store.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr const char* kTarget = "preferences_fuzz";

bool sameBits(const vl::storage::PreferenceValue& a, const vl::storage::PreferenceValue& b) {
    if (a.index() != b.index()) return false;
    if (const float* fa = std::get_if<float>(&a)) {
        const float fb = std::get<float>(b);
        return std::memcmp(fa, &fb, sizeof fb) == 0;
    }
    return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using vl::fuzz::require;
    using vl::storage::PreferenceStore;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    PreferenceStore::FileContents first = PreferenceStore::parseFile(text, "prefs.json");
    if (!first.problem.empty()) {
        require(first.values.empty() && first.skipped.empty(), kTarget,
                "an unusable file still gave values", text);
        return 0;
    }

    // The accepted values, set through the store's own setters, as a game run would.
    PreferenceStore store("/nonexistent-fuzz-folder");
    for (const auto& [key, value] : first.values) {
        bool stored = false;
        if (const auto* i = std::get_if<std::int32_t>(&value))
            stored = store.setInt(key, *i);
        else if (const auto* f = std::get_if<float>(&value))
            stored = store.setFloat(key, *f);
        else
            stored = store.setString(key, std::get<std::string>(value));
        require(stored, kTarget, "a value the reader accepted was refused by a setter", key);
    }
    const std::string saved = store.toJson().dump(2);
    PreferenceStore::FileContents second = PreferenceStore::parseFile(saved, "prefs.json");
    require(second.problem.empty() && second.skipped.empty(), kTarget,
            "a saved file does not read back", saved);
    require(second.values.size() == first.values.size(), kTarget, "values lost in a round trip",
            saved);
    for (const auto& [key, value] : first.values) {
        const auto it = second.values.find(key);
        require(it != second.values.end() && sameBits(it->second, value), kTarget,
                "a value changed in a round trip", key);
    }
    return 0;
}
