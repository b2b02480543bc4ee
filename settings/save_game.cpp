#include "settings/save_game.h"

#include <cmath>
#include <limits>
#include <optional>

#include "engine/base/log.h"

namespace vl::game {

namespace {

int gScreenWidth = 1280;
int gScreenHeight = 720;

std::optional<SaveGame> gInstance;
std::filesystem::path gInstanceFolder;

// A free name beside the file for keeping a damaged copy.
std::filesystem::path asideName(const std::filesystem::path& file) {
    std::filesystem::path candidate = file.string() + ".corrupt";
    for (int n = 2; storage::pathExists(candidate) && n < 10000; ++n)
        candidate = file.string() + ".corrupt-" + std::to_string(n);
    return candidate;
}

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
    if (!std::isfinite(v)) {
        log::warning(std::string(source) + ": Transparency is not finite; keeping 1");
        return;
    }
    if (v < 0.0 || v > 1.0)
        log::warning(std::string(source) + ": Transparency " + std::to_string(v) +
                     " is outside 0..1; clamped");
    field = static_cast<float>(v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v));
}

void readSize(const nlohmann::json& value, const char* name, std::int32_t& field,
              std::string_view source) {
    auto it = value.find(name);
    if (it == value.end()) return;
    if (it->is_number_integer()) {
        const auto v = it->get<std::int64_t>();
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
    if (width <= 0 || height <= 0) return;
    gScreenWidth = width;
    gScreenHeight = height;
}

SaveGame& SaveGame::Instance() {
    if (!gInstance || gInstanceFolder != storage::dataFolder()) Load();
    return *gInstance;
}

void SaveGame::Load() {
    gInstanceFolder = storage::dataFolder();
    gInstance = FileManager::Load<SaveGame>(_gameDataFileName);
}

storage::WriteResult SaveGame::Save() {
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
    storage::ReadResult read = storage::readFile(path);
    if (!read.ok && read.notFound) return false;
    std::string what;
    nlohmann::json value;
    if (!read.ok) {
        // Unreadable is kept aside like damaged, so that the next save does not replace it.
        what = "could not be read (" + read.error + ")";
    } else {
        value = nlohmann::json::parse(read.bytes, nullptr, false);
        if (!value.is_discarded() && value.is_object()) {
            out = std::move(value);
            return true;
        }
        what = value.is_discarded() ? "is not valid JSON" : "is not a JSON object";
    }
    const std::filesystem::path aside = asideName(path);
    std::error_code ec;
    std::filesystem::rename(path, aside, ec);
    if (ec)
        log::error("settings: " + path.string() + " " + what + " and could not be kept aside (" +
                   ec.message() + "); using fresh settings");
    else
        log::error("settings: " + path.string() + " " + what + "; kept it as " +
                   aside.filename().string() + " and using fresh settings");
    return false;
}

storage::WriteResult FileManager::writeText(const std::filesystem::path& path,
                                            const std::string& text) {
    return storage::writeFileAtomic(path, text);
}

}  // namespace vl::game
