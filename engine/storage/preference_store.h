// The preference store: a small persistent map from text keys to 32-bit integers, 32-bit floats
// and strings, kept in <folder>/prefs.json. The game holds one instance; scenes hand state to
// each other through it. Each key holds one type; get with the wrong type answers the default,
// except that getFloat reads an integer as a float. The file records each value's type, so a
// float that happens to be whole stays a float. A corrupt file is kept aside, never deleted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "engine/storage/files.h"

namespace vl::storage {

using PreferenceValue = std::variant<std::int32_t, float, std::string>;

class PreferenceStore {
  public:
    static constexpr int kFileVersion = 1;
    static constexpr const char* kFileName = "prefs.json";

    // Nothing is read until load().
    explicit PreferenceStore(std::filesystem::path folder);
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;
    PreferenceStore(PreferenceStore&&) = default;
    PreferenceStore& operator=(PreferenceStore&&) = default;

    bool hasKey(std::string_view key) const;
    std::int32_t getInt(std::string_view key, std::int32_t fallback = 0) const;
    float getFloat(std::string_view key, float fallback = 0.0f) const;
    std::string getString(std::string_view key, std::string_view fallback = {}) const;
    // The stored value itself, or nullptr.
    const PreferenceValue* find(std::string_view key) const;

    // A set replaces the key's value and, if it differs, its type. Keys are any UTF-8 text; a
    // key or string that is not valid UTF-8, and a NaN or infinite float, are refused with a
    // warning and the old value stays. These return whether the value was stored.
    bool setInt(std::string_view key, std::int32_t value);
    bool setFloat(std::string_view key, float value);
    bool setString(std::string_view key, std::string_view value);
    // Types `text` as the --pref KEY=VALUE flag does: a whole decimal int32 ("3", "-7", "+2")
    // is an int; else a whole finite decimal float ("2.5", "1e3", "-.5", "99999999999") is a
    // float; anything else is a string, so "nan", "inf", "1e99" (out of float range), "0x10",
    // " 3" and "" are strings. Parsing ignores the locale.
    bool setFromText(std::string_view key, std::string_view text);

    void deleteKey(std::string_view key);
    void deleteAll();

    // Replaces the contents with the file's. A missing file gives an empty store and ok. A file
    // that cannot be understood is renamed to prefs.json.corrupt (or .corrupt-2, ...), an error
    // is logged and returned, and the store starts empty. Entries that are individually bad
    // (wrong type tag, value out of range) are skipped with a warning, and a copy of the file is
    // kept aside the same way. A file that exists but cannot be read (no permission, an I/O
    // error) is moved aside the same way, so that a later save cannot replace it; when even
    // that fails, saving is refused until a load succeeds. After load() the store is not dirty.
    FileResult load();
    // Writes every entry atomically; on failure the store stays dirty and the old file whole.
    WriteResult save();
    // save() when something changed since the last load() or successful save().
    WriteResult saveIfDirty();
    bool isDirty() const { return dirty_; }

    std::size_t size() const { return values_.size(); }
    // Entries in key order (bytewise).
    void forEach(
        const std::function<void(const std::string&, const PreferenceValue&)>& visit) const;
    // The same JSON that save() writes: {"version":1,"values":{"key":{"type":"int","value":3}}}.
    nlohmann::json toJson() const;

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path filePath() const { return folder_ / kFileName; }

  private:
    bool store(std::string_view key, PreferenceValue value);

    std::filesystem::path folder_;
    std::map<std::string, PreferenceValue, std::less<>> values_;
    bool dirty_ = false;
    // Set when load() met a file it could neither read nor move aside.
    std::string keepFile_;
};

}  // namespace vl::storage
