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
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/storage/files.h"

namespace vl::storage {

using PreferenceValue = std::variant<std::int32_t, float, std::string>;

class PreferenceStore {
  public:
    static constexpr int kFileVersion = 1;
    static constexpr const char* kFileName = "prefs.json";
    // A file above this is refused (and kept aside) unread; the game writes a few kilobytes.
    static constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;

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

    // Saving from the frame loop, which calls this every frame with a clock in seconds (the
    // engine's unscaled time). When something changed it saves; a save that fails is tried
    // again after kFirstSaveRetrySeconds, then after twice as long each time up to
    // kMaxSaveRetrySeconds, and until then nothing is tried. The failure is logged once, and
    // again only when its reason changes; a later success says that saving works again. The
    // values stay in memory meanwhile and the old file stays whole.
    static constexpr double kFirstSaveRetrySeconds = 1.0;
    static constexpr double kMaxSaveRetrySeconds = 60.0;
    const WriteResult& saveWhenDue(double now);
    // For quitting: one last attempt whatever the back-off; when it fails, says once that the
    // changes since the last save are lost.
    WriteResult saveBeforeExit();
    // True while saves are failing (a retry is scheduled).
    bool saveIsFailing() const { return !saveFailure_.ok; }
    // When saveWhenDue() tries again while saves are failing.
    double nextSaveAttempt() const { return nextSaveAttempt_; }

    std::size_t size() const { return values_.size(); }
    // Entries in key order (bytewise).
    void forEach(
        const std::function<void(const std::string&, const PreferenceValue&)>& visit) const;
    // The same JSON that save() writes: {"version":1,"values":{"key":{"type":"int","value":3}}}.
    nlohmann::json toJson() const;

    using ValueMap = std::map<std::string, PreferenceValue, std::less<>>;
    // What the text of a preferences file holds: the usable entries, one warning for each
    // entry skipped, or (and then nothing else) the problem that makes the whole file
    // unusable. load() reads the file through this.
    struct FileContents {
        ValueMap values;
        std::vector<std::string> skipped;
        std::string problem;
    };
    static FileContents parseFile(std::string_view bytes, const std::filesystem::path& source);

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path filePath() const { return folder_ / kFileName; }

  private:
    bool store(std::string_view key, PreferenceValue value);
    WriteResult write(FailureLog report);
    // Notes the outcome of a save made without logging, and logs what is new.
    void noteSaveOutcome(const WriteResult& result, double now);

    std::filesystem::path folder_;
    ValueMap values_;
    bool dirty_ = false;
    // Set when load() met a file it could neither read nor move aside.
    std::string keepFile_;
    // The last failed save while saves are failing (ok while they work), and when to try again.
    WriteResult saveFailure_;
    double saveRetryDelay_ = 0.0;
    double nextSaveAttempt_ = 0.0;
    int failedSaves_ = 0;
};

}  // namespace vl::storage
