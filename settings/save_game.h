// The settings file: the graphics and interface settings kept in "data.json" in the data
// folder, held in memory by one shared SaveGame record.
//
// The file is one JSON object whose members are the record's fields, in field order, written
// without indentation as UTF-8. A member that is missing, or of the wrong type, keeps its
// fresh value (with a warning). A file that cannot be used (not a regular file, too large,
// unreadable, not a JSON object) is kept aside as data.json.corrupt (or .corrupt-2, ...) and
// a fresh record is used, the way the preference store treats a damaged prefs.json; nothing is
// deleted or written over. Every save replaces the file atomically.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/storage/files.h"

namespace vl::game {

class SaveGame {
  public:
    static constexpr const char* _gameDataFileName = "data.json";

    std::string ResolutionSetting = "Med";  // "Low", "Med" or "High"
    std::string QualitySetting = "High";    // carried along; nothing reads it
    std::string ImageEffects = "No";        // post-processing: "Yes" or "No"
    float Transparency = 1.0f;              // HUD opacity, 0..1
    std::int32_t NativeWidth = 0;           // screen size when the record was first made
    std::int32_t NativeHeight = 0;

    // A record with the fresh values; the native size is the screen size noted last.
    static SaveGame fresh();
    // The screen size fresh records take (1280 x 720 until someone notes another). Sizes
    // that are not positive are ignored.
    static void noteScreenSize(int width, int height);

    // The shared record: loaded on first use, and loaded again when the data folder has
    // changed since (a new session with another --data-dir).
    static SaveGame& Instance();
    // Reads the file afresh into the shared record (a fresh record when there is none).
    static void Load();
    // Writes the shared record; on failure the old file stays whole and the reason is logged.
    static storage::WriteResult Save();

    // The record as the file holds it (members in field order).
    nlohmann::ordered_json toJson() const;
    // Members that are absent or unusable keep the fresh values; each problem is logged with
    // `source` (the file) in the message.
    static SaveGame fromJson(const nlohmann::json& value, std::string_view source);
};

// Whole-record files in the data folder, for record types with toJson(), fromJson() and
// fresh() like SaveGame.
class FileManager {
  public:
    // A record file above this is refused unread; data.json is about 150 bytes.
    static constexpr std::size_t kMaxFileBytes = std::size_t{64} << 10;

    static std::filesystem::path pathOf(std::string_view filename);

    // The record in the file, or a fresh one when the file does not exist. A file that is
    // refused (not a regular file, too large), cannot be read, is not valid JSON or not an
    // object is moved aside as <file>.corrupt (-2, -3, ...) and a fresh record is returned;
    // the problem is logged once, however often the file is loaded. When it cannot be moved
    // aside it stays where it is and Save() leaves it alone.
    template <class Record>
    static Record Load(std::string_view filename) {
        nlohmann::json value;
        if (!readObject(pathOf(filename), value)) return Record::fresh();
        return Record::fromJson(value, pathOf(filename).string());
    }

    // Replaces the file atomically; on failure the old file stays whole.
    template <class Record>
    static storage::WriteResult Save(std::string_view filename, const Record& content) {
        return writeText(pathOf(filename), textOf(content));
    }

    // The text Save() writes: one line of JSON, text that is not UTF-8 replaced by U+FFFD.
    template <class Record>
    static std::string textOf(const Record& content) {
        return content.toJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }

  private:
    // False when the caller should use a fresh record.
    static bool readObject(const std::filesystem::path& path, nlohmann::json& out);
    static storage::WriteResult writeText(const std::filesystem::path& path,
                                          const std::string& text);
};

}  // namespace vl::game
