/*
 * Turns level JSON into the level structs, collecting error messages along the way instead of
 * stopping at the first. parseLevelData hands each section to its own read function; they share
 * one Reader, whose checks store a value once it has passed and otherwise append to the result's
 * error list. A value that fails such a check keeps its default, so a level with errors may be
 * partly filled, and ok() has to be tested before the level is used. loadLevelFile and
 * loadOfficialLevelList fetch the JSON from disk first; the latter yields paths and opens no level
 * file.
 */
#include "level/level_data.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "engine/math/number_format.h"
#include "engine/storage/json_file.h"

namespace vl::game {

namespace {

using nlohmann::json;

// Collects errors with the source and member path in front.
class Reader {
  public:
    Reader(std::string_view source, std::vector<std::string>& errors)
        : source_(source), errors_(errors) {}

    void error(const std::string& where, const std::string& what) {
        errors_.push_back(source_ + ": " + where + ": " + what);
    }

    // Every member of `object` must be one of `allowed`.
    void onlyMembers(const json& object, const std::string& where,
                     std::initializer_list<std::string_view> allowed) {
        // Callers run object() first, because key() throws on an iterator over an array or a plain
        // value. At the top level where is empty and the member name stands alone, so a stray
        // "block" is reported as "block" and not ".block".
        for (auto it = object.begin(); it != object.end(); ++it) {
            bool known = false;
            for (std::string_view a : allowed) known = known || it.key() == a;
            if (!known) error(where.empty() ? it.key() : where + "." + it.key(), "unknown member");
        }
    }

    bool object(const json& value, const std::string& where) {
        if (value.is_object()) return true;
        error(where, "must be a JSON object");
        return false;
    }

    // The limit holds on both sides of zero: with 360, both 360 and -360 pass and 360.5 fails. On
    // failure out is left as it was.
    bool number(const json& value, const std::string& where, float limit, float& out) {
        if (!value.is_number()) {
            error(where, "must be a number");
            return false;
        }
        const double v = value.get<double>();
        // Tested as a double before the cast below, since converting a double beyond float's range
        // is undefined behaviour. NaN compares false with any limit, so the second test alone
        // would let it through.
        if (!std::isfinite(v) || std::fabs(v) > limit) {
            error(where, "must be a finite number within ±" + formatFloat(limit));
            return false;
        }
        out = static_cast<float>(v);
        return true;
    }

    bool vec3(const json& value, const std::string& where, float limit, Vec3& out) {
        if (!value.is_array() || value.size() != 3) {
            error(where, "must be an array of three numbers");
            return false;
        }
        Vec3 v;
        bool ok = number(value[0], where + "[0]", limit, v.x);
        // The call stands before "&& ok" so that it runs even when an earlier part failed: ["a",
        // 0, "b"] gives messages for both [0] and [2].
        ok = number(value[1], where + "[1]", limit, v.y) && ok;
        ok = number(value[2], where + "[2]", limit, v.z) && ok;
        if (ok) out = v;
        return ok;
    }

    bool scale(const json& value, const std::string& where, Vec3& out) {
        Vec3 s;
        if (!vec3(value, where, kMaxLevelCoordinate, s)) return false;
        // Tested after the narrowing to float: 1e-50 is above 0 as a double but has become 0 here,
        // and is refused.
        if (!(s.x > 0.0f && s.y > 0.0f && s.z > 0.0f)) {
            error(where, "every part of a scale must be above 0");
            return false;
        }
        out = s;
        return true;
    }

    bool color(const json& value, const std::string& where, Color& out) {
        if (!value.is_array() || (value.size() != 3 && value.size() != 4)) {
            error(where, "must be [r, g, b] or [r, g, b, a]");
            return false;
        }
        // Alpha stays 1 when the file gives three parts.
        float c[4] = {1, 1, 1, 1};
        bool ok = true;
        for (std::size_t i = 0; i < value.size(); ++i) {
            const std::string at = where + "[" + std::to_string(i) + "]";
            // A limit of 1 stops 1.5 and -2 but lets -0.5 through, which the next branch catches.
            // Being an else branch, it cannot add a second message for the same part.
            if (!number(value[i], at, 1.0f, c[i])) {
                ok = false;
            } else if (c[i] < 0.0f) {
                error(at, "must be between 0 and 1");
                ok = false;
            }
        }
        if (ok) out = {c[0], c[1], c[2], c[3]};
        return ok;
    }

    bool text(const json& value, const std::string& where, std::size_t maxBytes, std::string& out) {
        if (!value.is_string()) {
            error(where, "must be text");
            return false;
        }
        std::string s = value.get<std::string>();
        // Counts UTF-8 bytes, not characters, so an accented letter such as "é" uses up two.
        if (s.size() > maxBytes) {
            error(where, "is longer than " + std::to_string(maxBytes) + " bytes");
            return false;
        }
        // The bytes must be read as unsigned: where plain char is signed, UTF-8 bytes from 0x80 up
        // would be negative, count as below 0x20 and get accented names refused.
        for (unsigned char ch : s)
            if (ch < 0x20 || ch == 0x7F) {
                error(where, "must not contain control characters");
                return false;
            }
        out = std::move(s);
        return true;
    }

    bool flag(const json& value, const std::string& where, bool& out) {
        // Nothing is converted: 0, 1 and "true" are refused as well.
        if (!value.is_boolean()) {
            error(where, "must be true or false");
            return false;
        }
        out = value.get<bool>();
        return true;
    }

  private:
    // A copy, because the view passed in may point at a temporary, as file.string() does in
    // loadOfficialLevelList.
    std::string source_;
    // The caller's own list, which must outlive the Reader.
    std::vector<std::string>& errors_;
};

void readRules(Reader& r, const json& value, LevelRules& rules) {
    if (!r.object(value, "rules")) return;
    r.onlyMembers(
        value, "rules",
        {"RunLevel", "CombatLevel", "CanDash", "CanStim", "CanGrapple", "CanShield", "CanCrash"});
    struct Entry {
        const char* name;
        bool* field;
    };
    // Pairs each JSON name with the bool it fills. A new rule has to go both here and in the
    // onlyMembers list above: missing there, it is refused as unknown; missing here, it is
    // accepted and ignored.
    const Entry entries[] = {{"RunLevel", &rules.RunLevel},     {"CombatLevel", &rules.CombatLevel},
                             {"CanDash", &rules.CanDash},       {"CanStim", &rules.CanStim},
                             {"CanGrapple", &rules.CanGrapple}, {"CanShield", &rules.CanShield},
                             {"CanCrash", &rules.CanCrash}};
    for (const Entry& e : entries)
        if (auto it = value.find(e.name); it != value.end())
            r.flag(*it, std::string("rules.") + e.name, *e.field);
}

void readStart(Reader& r, const json& value, LevelData& level) {
    if (!r.object(value, "start")) return;
    r.onlyMembers(value, "start", {"position", "yaw"});
    auto p = value.find("position");
    if (p == value.end())
        r.error("start.position", "is missing");
    else
        r.vec3(*p, "start.position", kMaxLevelCoordinate, level.startPosition);
    if (auto y = value.find("yaw"); y != value.end())
        r.number(*y, "start.yaw", 360.0f, level.startYaw);
    // Judges what the reads above have stored. A missing or malformed position has left
    // startPosition untouched and already has its own message. A yaw of 360 passes the range check
    // but is refused here, since the comparison is with exactly 0.
    if (level.startPosition != Vec3{} || level.startYaw != 0.0f)
        r.error("start",
                "an official level starts at the origin facing +Z (position [0, 0, 0], "
                "yaw 0): the scene places the player there");
}

// The members every placed thing shares.
void readPlacement(Reader& r, const json& value, const std::string& where, Vec3& position,
                   Vec3& rotation, Vec3& scale, std::string& name) {
    // Each member is checked on its own, so a missing position does not hide a bad scale. One that
    // is absent or refused leaves the caller's default, such as a scale of 1, 1, 1.
    if (auto it = value.find("position"); it == value.end())
        r.error(where + ".position", "is missing");
    else
        r.vec3(*it, where + ".position", kMaxLevelCoordinate, position);
    if (auto it = value.find("rotation"); it != value.end())
        r.vec3(*it, where + ".rotation", 100000.0f, rotation);
    if (auto it = value.find("scale"); it == value.end())
        r.error(where + ".scale", "is missing");
    else
        r.scale(*it, where + ".scale", scale);
    if (auto it = value.find("name"); it != value.end())
        r.text(*it, where + ".name", kMaxLevelNameBytes, name);
}

void readTags(Reader& r, const json& value, const std::string& where,
              std::vector<std::string>& tags) {
    if (!value.is_array()) {
        r.error(where, "must be an array of tag names");
        return;
    }
    // Refuses the whole list rather than keeping the first entries: with a limit of 1, two tags
    // give one message and the block gets neither.
    if (value.size() > kMaxLevelBlockTags) {
        r.error(where, "holds " + std::to_string(value.size()) + " tags; a block bears at most " +
                           std::to_string(kMaxLevelBlockTags));
        return;
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string at = where + "[" + std::to_string(i) + "]";
        std::string tag;
        if (!r.text(value[i], at, kMaxLevelTagBytes, tag)) continue;
        // The match is exact, case included, so "jumppad" is refused.
        if (std::find(std::begin(kLevelBlockTags), std::end(kLevelBlockTags), tag) ==
            std::end(kLevelBlockTags)) {
            // Built from kLevelBlockTags, so the message keeps up when a tag is added there.
            std::string names;
            for (std::string_view k : kLevelBlockTags) {
                if (!names.empty()) names += ", ";
                names.append("\"").append(k).append("\"");
            }
            r.error(at, "unknown tag \"" + tag + "\" (a block may bear " + names + ")");
            continue;
        }
        tags.push_back(std::move(tag));
    }
}

void readBlocks(Reader& r, const json& value, LevelData& level) {
    if (!value.is_array()) {
        r.error("blocks", "must be an array");
        return;
    }
    // Comes before the reserve and the loop, so an oversized array costs one message and builds no
    // blocks.
    if (value.size() > kMaxLevelBlocks) {
        r.error("blocks", "holds " + std::to_string(value.size()) + " blocks; at most " +
                              std::to_string(kMaxLevelBlocks) + " are allowed");
        return;
    }
    level.blocks.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string where = "blocks[" + std::to_string(i) + "]";
        const json& b = value[i];
        // A skipped entry leaves no gap: later blocks then sit lower in level.blocks than in the
        // file. Messages and default names go by the file's index.
        if (!r.object(b, where)) continue;
        r.onlyMembers(b, where,
                      {"name", "shape", "position", "rotation", "scale", "color", "tags"});
        LevelBlock block;
        readPlacement(r, b, where, block.position, block.rotation, block.scale, block.name);
        // Past this test the value is known to be a string, so the get in the last branch cannot
        // throw. A refused shape leaves the block a Box.
        if (auto it = b.find("shape"); it == b.end() || !it->is_string()) {
            r.error(where + ".shape", "must be \"box\", \"ramp\" or \"cylinder\"");
        } else if (*it == "box") {
            block.shape = BlockShape::Box;
        } else if (*it == "ramp") {
            block.shape = BlockShape::Ramp;
        } else if (*it == "cylinder") {
            block.shape = BlockShape::Cylinder;
        } else {
            r.error(where + ".shape",
                    "unknown shape \"" + it->get<std::string>() + "\" (box, ramp or cylinder)");
        }
        if (auto it = b.find("color"); it != b.end()) r.color(*it, where + ".color", block.color);
        if (auto it = b.find("tags"); it != b.end()) readTags(r, *it, where + ".tags", block.tags);
        // Has to follow readPlacement, so that a name from the file wins. It also fills in for an
        // empty or refused name: the entry at index 3 becomes "Block3".
        if (block.name.empty()) block.name = "Block" + std::to_string(i);
        // Added even when some members were refused; the recorded errors are what mark the level
        // as bad.
        level.blocks.push_back(std::move(block));
    }
}

void readVolumes(Reader& r, const json& value, LevelData& level) {
    if (!value.is_array()) {
        r.error("volumes", "must be an array");
        return;
    }
    if (value.size() > kMaxLevelVolumes) {
        r.error("volumes", "holds " + std::to_string(value.size()) + " volumes; at most " +
                               std::to_string(kMaxLevelVolumes) + " are allowed");
        return;
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string where = "volumes[" + std::to_string(i) + "]";
        const json& v = value[i];
        if (!r.object(v, where)) continue;
        r.onlyMembers(v, where, {"kind", "name", "position", "rotation", "scale", "fields"});
        LevelVolume volume;
        readPlacement(r, v, where, volume.position, volume.rotation, volume.scale, volume.name);
        // In the branch below text() runs first, so a kind of the wrong type is not reported as
        // empty too. Whether a component of that name is registered is not checked here.
        if (auto it = v.find("kind"); it == v.end()) {
            r.error(where + ".kind", "is missing");
        } else if (r.text(*it, where + ".kind", kMaxLevelNameBytes, volume.kind) &&
                   volume.kind.empty()) {
            r.error(where + ".kind", "must not be empty");
        }
        if (auto it = v.find("fields"); it != v.end()) {
            // Only an object replaces the default empty one, so the lookup of "text" below has an
            // object to search.
            if (r.object(*it, where + ".fields")) volume.fields = *it;
        }
        // Absent fields, a missing text, a wrong type and an empty text all end in this one
        // message. When fields is not an object, a hint gets this message on top of that one.
        if (volume.kind == "hint") {
            auto t = volume.fields.find("text");
            if (t == volume.fields.end() || !t->is_string() || t->get<std::string>().empty())
                r.error(where + ".fields.text", "a hint needs a text");
        }
        // Needs the kind read first, since the name is made from it: an unnamed finish volume at
        // index 0 becomes "finish0".
        if (volume.name.empty()) volume.name = volume.kind + std::to_string(i);
        level.volumes.push_back(std::move(volume));
    }
}

}  // namespace

LevelDataResult parseLevelData(const nlohmann::json& value, std::string_view source) {
    LevelDataResult result;
    Reader r(source, result.errors);
    if (!value.is_object()) {
        r.error("(file)", "must be a JSON object");
        return result;
    }
    r.onlyMembers(value, "", {"name", "rules", "start", "blocks", "volumes"});
    LevelData& level = result.level;
    // Set after the root check, so a result for a root that is no object has an empty source and
    // names it only in its error.
    level.source = std::string(source);
    if (auto it = value.find("name"); it == value.end()) {
        r.error("name", "is missing");
    } else if (r.text(*it, "name", kMaxLevelNameBytes, level.name) && level.name.empty()) {
        r.error("name", "must not be empty");
    }
    // A missing section is reported and the next one still read, so one load can show problems
    // from several sections.
    if (auto it = value.find("rules"); it == value.end())
        r.error("rules", "is missing");
    else
        readRules(r, *it, level.rules);
    if (auto it = value.find("start"); it == value.end())
        r.error("start", "is missing");
    else
        readStart(r, *it, level);
    if (auto it = value.find("blocks"); it == value.end())
        r.error("blocks", "is missing");
    else
        readBlocks(r, *it, level);
    // The one section that may be left out without an error; the level then has no volumes.
    if (auto it = value.find("volumes"); it != value.end()) readVolumes(r, *it, level);
    return result;
}

LevelDataResult loadLevelFile(const std::filesystem::path& path) {
    storage::JsonReadResult read = storage::readJsonFile(path, kMaxLevelFileBytes);
    if (!read.ok) {
        LevelDataResult result;
        // Falls back to its own text so that a failed read leaves at least one error; with an
        // empty list ok() would be true.
        result.errors.push_back(read.error.empty() ? path.string() + ": cannot be read"
                                                   : read.error);
        return result;
    }
    // Passes the bare file name, so messages begin with "tutorial.json" and not the whole path.
    return parseLevelData(read.value, path.filename().string());
}

OfficialLevelList loadOfficialLevelList(const std::filesystem::path& folder) {
    OfficialLevelList list;
    const std::filesystem::path file = folder / "official.json";
    storage::JsonReadResult read = storage::readJsonFile(file, kMaxLevelListFileBytes);
    if (!read.ok) {
        list.errors.push_back(read.error.empty() ? file.string() + ": cannot be read" : read.error);
        return list;
    }
    Reader r(file.string(), list.errors);
    if (!r.object(read.value, "(file)")) return list;
    r.onlyMembers(read.value, "", {"levels"});
    auto levels = read.value.find("levels");
    // The iterator points into read.value, which must stay unchanged until the loop is done.
    if (levels == read.value.end() || !levels->is_array()) {
        r.error("levels", "must be an array of level file names");
        return list;
    }
    for (std::size_t i = 0; i < levels->size(); ++i) {
        const std::string where = "levels[" + std::to_string(i) + "]";
        std::string name;
        if (!r.text((*levels)[i], where, 255, name)) continue;
        const std::filesystem::path p(name);
        // has_parent_path() is true for "sub/a.json", "../a.json" and "/a.json"; with the last,
        // folder / p would drop the folder altogether. "." and ".." have no parent path, so they
        // are named separately.
        if (name.empty() || p.has_parent_path() || name == "." || name == "..") {
            r.error(where, "must be a plain file name in " + folder.string());
            continue;
        }
        // An entry skipped above moves later files up a place, so positions match level numbers
        // only while ok() is true. Whether the file exists is not checked here.
        list.files.push_back(folder / p);
    }
    return list;
}

}  // namespace vl::game
