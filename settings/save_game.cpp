/*
 * Holds the settings record in memory and carries it to and from its JSON file. Loading goes
 * through readObject, which parses the file or moves an unusable one aside, and then fromJson,
 * which checks each member over a fresh record; saving turns the record into text and hands it to
 * writeText. The two directions share gLeftAlone: readObject enters a path it could not move
 * aside, and writeText refuses that path while the file is still there.
 */
#include "settings/save_game.h"

#include <cmath>
#include <limits>
#include <optional>
#include <set>

#include "engine/base/log.h"
#include "engine/storage/json_file.h"

namespace vl::game {

namespace {

int gScreenWidth = 1280;
int gScreenHeight = 720;

// Valid only together with gInstanceFolder, the folder it was loaded from; Instance() compares
// that with the current one.
std::optional<SaveGame> gInstance;
std::filesystem::path gInstanceFolder;
// Files that could be neither used nor moved aside: saves leave them alone.
std::set<std::filesystem::path> gLeftAlone;
// The last load problem logged, so that one file left in place is reported once.
std::string gLastLoadProblem;

void readText(const nlohmann::json& value, const char* name, std::string& field,
              std::string_view source) {
    auto it = value.find(name);
    if (it == value.end()) return;
    if (it->is_string()) {
        field = it->get<std::string>();
        return;
    }
    log::warning(std::string(source) + ": " + name + " must be text; keeping \"" + field + "\"");
}

void readTransparency(const nlohmann::json& value, float& field, std::string_view source) {
    auto it = value.find("Transparency");
    if (it == value.end()) return;
    if (!it->is_number()) {
        log::warning(std::string(source) + ": Transparency must be a number; keeping 1");
        return;
    }
    const double v = it->get<double>();
    // Tested before the range, because NaN fails both comparisons below and would pass through the
    // clamp unchanged.
    if (!std::isfinite(v)) {
        log::warning(std::string(source) + ": Transparency is not finite; keeping 1");
        return;
    }
    if (v < 0.0 || v > 1.0)
        log::warning(std::string(source) + ": Transparency " + std::to_string(v) +
                     " is outside 0..1; clamped");
    // For example 1.5 is stored as 1 and -0.2 as 0; both have been warned about above.
    field = static_cast<float>(v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v));
}

void readSize(const nlohmann::json& value, const char* name, std::int32_t& field,
              std::string_view source) {
    auto it = value.find(name);
    if (it == value.end()) return;
    if (it->is_number_integer()) {
        const auto v = it->get<std::int64_t>();
        // The range is checked in 64 bits before narrowing, so 3000000000 is refused instead of
        // wrapping to a negative size. A number written as 1280.0 is not an integer to the parser
        // and ends at the warning too.
        if (v > 0 && v <= std::numeric_limits<std::int32_t>::max()) {
            field = static_cast<std::int32_t>(v);
            return;
        }
    }
    log::warning(std::string(source) + ": " + name +
                 " must be a positive whole number of pixels; keeping " + std::to_string(field));
}

}  // namespace

SaveGame SaveGame::fresh() {
    SaveGame g;
    g.NativeWidth = gScreenWidth;
    g.NativeHeight = gScreenHeight;
    return g;
}

void SaveGame::noteScreenSize(int width, int height) {
    // Affects only records made later; one already loaded keeps its size, so the size has to be
    // noted before the first load.
    if (width <= 0 || height <= 0) return;
    gScreenWidth = width;
    gScreenHeight = height;
}

SaveGame& SaveGame::Instance() {
    // A change of data folder replaces the record in place: references handed out earlier then
    // show the new folder's values, and unsaved changes are lost.
    if (!gInstance || gInstanceFolder != storage::dataFolder()) Load();
    return *gInstance;
}

void SaveGame::Load() {
    gInstanceFolder = storage::dataFolder();
    gInstance = FileManager::Load<SaveGame>(_gameDataFileName);
}

storage::WriteResult SaveGame::Save() {
    // Going through Instance() means that after a folder change the new folder's own settings are
    // loaded first, so the old folder's are not written into it.
    return FileManager::Save(_gameDataFileName, Instance());
}

nlohmann::ordered_json SaveGame::toJson() const {
    nlohmann::ordered_json j;
    j["ResolutionSetting"] = ResolutionSetting;
    j["QualitySetting"] = QualitySetting;
    j["ImageEffects"] = ImageEffects;
    j["Transparency"] = Transparency;
    j["NativeWidth"] = NativeWidth;
    j["NativeHeight"] = NativeHeight;
    return j;
}

// Members it does not name are dropped at the next save, so a new field needs a line both here and
// in toJson().
SaveGame SaveGame::fromJson(const nlohmann::json& value, std::string_view source) {
    SaveGame g = fresh();
    readText(value, "ResolutionSetting", g.ResolutionSetting, source);
    readText(value, "QualitySetting", g.QualitySetting, source);
    readText(value, "ImageEffects", g.ImageEffects, source);
    readTransparency(value, g.Transparency, source);
    readSize(value, "NativeWidth", g.NativeWidth, source);
    readSize(value, "NativeHeight", g.NativeHeight, source);
    return g;
}

std::filesystem::path FileManager::pathOf(std::string_view filename) {
    return storage::dataFolder() / std::filesystem::path(filename);
}

bool FileManager::readObject(const std::filesystem::path& path, nlohmann::json& out) {
    storage::JsonReadResult read = storage::readJsonFile(path, kMaxFileBytes);
    // A missing file is the ordinary first start and is not logged.
    if (!read.ok && read.notFound) return false;
    if (read.ok && read.value.is_object()) {
        out = std::move(read.value);
        return true;
    }
    // Refused, unreadable or damaged is kept aside alike, so that no save replaces it.
    const std::string what = read.ok ? path.string() + " is not a JSON object" : read.error;
    const std::filesystem::path aside = storage::asideName(path);
    // Fail keeps an earlier kept file whole if the chosen name has been taken in the meantime.
    const storage::FileResult moved =
        storage::moveFile(path, aside, storage::IfTargetExists::Fail);
    std::string message = "settings: " + what;
    if (!moved.ok) {
        gLeftAlone.insert(path);
        message += "; it could not be kept aside (" + moved.error +
                   ") and is left as it is; using fresh settings, which are not saved over it";
    } else {
        gLeftAlone.erase(path);
        message += "; kept it as " + aside.filename().string() + " and using fresh settings";
    }
    // A file left in place would give the same message at every menu start.
    if (message != gLastLoadProblem) log::error(message);
    gLastLoadProblem = std::move(message);
    return false;
}

storage::WriteResult FileManager::writeText(const std::filesystem::path& path,
                                            const std::string& text) {
    // The refusal ends once the file is gone from the path: the next save then clears the entry
    // and writes normally.
    if (gLeftAlone.count(path) && storage::pathExists(path)) {
        return storage::WriteResult{false, "settings not saved: " + path.string() +
                                               " could not be used and is left as it is"};
    }
    gLeftAlone.erase(path);
    return storage::writeFileAtomic(path, text);
}

}  // namespace vl::game
