/*
 * Turns the scene's level prefabs and the Level record on levelholder into a scrambled one-line
 * file, and rebuilds a level from such a file. A save runs levelTextOfScene, the scramble and
 * WriteString, handing the text along in levelstring and EncryptedLevelString. A load runs
 * readTextFile, which fills EncryptedLevelString, and then LoadSavedLevel, which parses that line
 * and instantiates the objects; the order matters because LoadSavedLevel works on whatever line
 * the field holds. Reasons for a failure are left in lastProblem. The password transforms stand
 * apart and share only output.
 */
#include "level/level_recorder.h"

#include <cmath>
#include <unordered_map>

#include "engine/base/log.h"
#include "engine/base/text.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/math/number_format.h"
#include "level/encryptor_decryptor.h"
#include "level/level_text.h"

namespace vl::game {

namespace {

// The password transform's constants (files made with others cannot be exchanged).
constexpr double kA = 1234.0, kB = 7.0, kC = 3.0, kD = 11.0, kE = 2.0;

// The body of a resizable block: the first object at or below root with an EasyCubeNew.
const SceneObject* resizableBody(const SceneObject& root) {
    // The object itself is tested before its children, and the search goes depth first, so a body
    // on the root wins over one further down. Destroyed components are passed over.
    for (const auto& c : root.components())
        if (c->typeName() == "EasyCubeNew" && !c->destroyed()) return &root;
    for (const SceneObject* child : root.children())
        if (const SceneObject* b = resizableBody(*child)) return b;
    // Null means no body was found; levelTextOfScene then keeps the root as the source of rotation
    // and scale.
    return nullptr;
}

}  // namespace

// Walks the name one UTF-8 character at a time, so the cut at kMaxFileNamePart never splits a
// character. A replaced byte counts as one character as well. For example "a/b" gives "a_b" and
// "..x" gives "_.x".
std::string safeFileNamePart(const std::string& name) {
    std::string out;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < name.size() && characters < kMaxFileNamePart;) {
        const auto b = static_cast<unsigned char>(name[i]);
        std::size_t length = 1;
        // The lead byte gives the sequence length: from 0xF0 four bytes, from 0xE0 three, from
        // 0xC0 two. A stray continuation byte (0x80 to 0xBF) keeps length 1 and then fails the
        // UTF-8 check below.
        if (b >= 0xC0) length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        // A sequence cut off by the end of the name fails the length test; only its first byte is
        // replaced, and the loop resumes at the next one.
        if (i + length > name.size() || !isValidUtf8(std::string_view(name).substr(i, length))) {
            out += '_';  // a byte that is no UTF-8
            ++i;
        } else if (length == 1 && (b < 0x20 || b == 0x7F || b == '/' || b == '\\')) {
            out += '_';
            ++i;
        } else {
            out.append(name, i, length);
            i += length;
        }
        ++characters;
    }
    // The dots-only test must come before the leading-dot rule, which would turn ".." into "_."
    // instead of "_".
    if (out.empty() || out.find_first_not_of('.') == std::string::npos) return "_";
    if (out[0] == '.') out[0] = '_';
    return out;
}

std::string levelFileNameFor(const std::string& levelName, const std::string& creatorName,
                             bool* changed) {
    const std::string n = safeFileNamePart(levelName);
    const std::string c = safeFileNamePart(creatorName);
    // Comparing the results with the inputs catches each kind of change at once: a replaced
    // character, a cut, and an empty name, which becomes "_".
    if (changed) *changed = n != levelName || c != creatorName;
    return n + "-" + c + ".vr";
}

bool readLevelFileLine(const std::string& path, std::string& line, std::string& problem,
                       bool* missing) {
    storage::ReadResult read = storage::readFile(path, kMaxVrFileBytes);
    if (missing) *missing = read.notFound;
    // The missing file is handled first so that it gets its own message and callers can tell it
    // from a file that exists but cannot be read.
    if (read.notFound) {
        problem = "The level file " + printable(path, 200) + " does not exist.";
        return false;
    }
    if (!read) {
        problem = read.error.empty()
                      ? "The level file " + printable(path, 200) + " could not be read."
                      : read.error;
        return false;
    }
    if (!isValidUtf8(read.bytes)) {
        problem = "The level file " + printable(path, 200) + " is not UTF-8 text.";
        return false;
    }
    // line is assigned only here, after the checks have passed, so a failed read leaves the
    // caller's string as it was.
    line = lastLineOf(read.bytes);
    return true;
}

void LevelRecorder::onCreate() {
    // Without a catalogue levelprefabs stays as it is; LoadSavedLevel looks the holder up again
    // for each rebuild, so it may be set later.
    if (ArrayHolder* holder = ArrayHolderLevelPrefabs.get()) levelprefabs = holder->Array;
    LevelEditorFilePath = engine().prefs().getString("LevelEditorFilePath");
}

void LevelRecorder::onUpdate() {
    if (Save) {
        // The flag is cleared before the work starts, so a failed save is not tried again on each
        // frame. When both flags are set, the save runs first and the load follows in the same
        // frame.
        Save = false;
        SaveFunc();
    }
    if (Load) {
        Load = false;
        LoadFunc();
    }
}

std::string LevelRecorder::levelTextOfScene() {
    // The list is rebuilt in the same order as the records, so entry i belongs to object record i
    // of the text just made.
    levelprefabsinscene.clear();
    std::string text;
    for (LevelPrefab* p : scene().findComponents<LevelPrefab>()) {
        levelprefabsinscene.emplace_back(p);
        const SceneObject& root = p->object();
        LevelObjectRecord record;
        record.number = p->prefabnumber;
        record.position = root.position();
        // The position comes from the root in either case; only rotation and scale switch to the
        // body of a resizable block.
        const SceneObject* shape = &root;
        if (isResizableBlockNumber(p->prefabnumber))
            if (const SceneObject* body = resizableBody(root)) shape = body;
        record.rotation = shape->euler();
        record.scale = shape->localScale();
        appendLevelObjectRecord(text, record);
    }
    const Level* level = levelholder ? levelholder->getComponent<Level>() : nullptr;
    if (level) {
        appendLevelTextRules(text, *level);
    } else {
        // A default Level still supplies the "=" and the name markers, without which
        // parseLevelText would reject the text. SaveFunc refuses this case beforehand, so it
        // matters to other callers.
        const Level none;
        appendLevelTextRules(text, none);
    }
    return text;
}

std::filesystem::path LevelRecorder::levelFilePath() const {
    const Level* level = levelholder ? levelholder->getComponent<Level>() : nullptr;
    const std::string name = level ? level->LevelName : std::string();
    const std::string creator = level ? level->CreatorName : std::string();
    // An empty LevelEditorFilePath selects the LevelEditor folder under the data folder; otherwise
    // the field is taken as the whole folder path.
    std::filesystem::path folder = LevelEditorFilePath.empty()
                                       ? storage::dataFolder() / "LevelEditor"
                                       : std::filesystem::path(LevelEditorFilePath);
    return folder / levelFileNameFor(name, creator);
}

bool LevelRecorder::SaveFunc() {
    lastProblem.clear();
    note.clear();
    // Checked before anything is built, because the rules and the file name both come from this
    // record. The earlier levelstring and EncryptedLevelString are untouched on this path.
    if (!levelholder || !levelholder->getComponent<Level>()) {
        lastProblem = "The level has no rules to save (no Level record on the level holder).";
        log::error("level recorder: " + lastProblem);
        return false;
    }
    levelstring = levelTextOfScene();
    // The same EncryptDecrypt call serves both directions: here it scrambles the plain text, in
    // LoadSavedLevel it restores it.
    EncryptedLevelString = EncryptorDecryptor::EncryptDecrypt(levelstring);
    const Level& level = *levelholder->getComponent<Level>();
    bool changed = false;
    // Called only for changed; the returned name is dropped because levelFilePath builds the same
    // one from the same record.
    levelFileNameFor(level.LevelName, level.CreatorName, &changed);
    if (changed) {
        note = "The file name uses a safe form of the names: " + levelFilePath().filename().string();
        log::warning("level recorder: " + note);
    }
    return WriteString(levelFilePath().string());
}

// Writes whatever EncryptedLevelString holds, so that field must be filled first. lastProblem is
// set on failure but not cleared here; SaveFunc clears it before calling.
bool LevelRecorder::WriteString(const std::string& file_path) {
    const std::filesystem::path path(file_path);
    if (path.has_parent_path())
        if (storage::FileResult made = storage::createFolder(path.parent_path()); !made) {
            lastProblem = "The level could not be saved: " + made.error;
            return false;
        }
    std::string bytes = EncryptedLevelString;
    // The newline ends the single line. lastLineOf drops one terminator at the end of a file, so
    // reading gives back the same line without it.
    bytes += '\n';
    if (storage::WriteResult w = storage::writeFileAtomic(path, bytes); !w) {
        lastProblem = "The level could not be saved: " + w.error;
        return false;
    }
    return true;
}

bool LevelRecorder::DeleteFile(const std::string& path) {
    if (storage::FileResult r = storage::deleteFile(path); !r) {
        lastProblem = r.error;
        return false;
    }
    return true;
}

void LevelRecorder::LoadFunc() {
    // The path is taken from the "LevelPath" preference at the time of the call and kept in
    // filepathstring. The result of the rebuild is not returned, so callers must look at
    // lastProblem.
    filepathstring = engine().prefs().getString("LevelPath");
    if (readTextFile(filepathstring)) LoadSavedLevel();
}

bool LevelRecorder::LoadFuncWithString(const std::string& path) {
    // The && keeps a failed read from rebuilding the line that an earlier read left in
    // EncryptedLevelString.
    return readTextFile(path) && LoadSavedLevel();
}

bool LevelRecorder::readTextFile(const std::string& file_path) {
    lastProblem.clear();
    bool missing = false;
    std::string line;
    if (!readLevelFileLine(file_path, line, lastProblem, &missing)) {
        // A missing file is logged as a warning and other read failures as errors; lastProblem
        // carries the reason in both cases.
        if (missing)
            log::warning("Not exist");
        else
            log::error("level recorder: " + lastProblem);
        return false;
    }
    EncryptedLevelString = std::move(line);
    return true;
}

bool LevelRecorder::LoadSavedLevel() {
    lastProblem.clear();
    const ArrayHolder* catalogue = ArrayHolderLevelPrefabs.get();
    levelprefabs = catalogue ? catalogue->Array : std::vector<std::string>();
    bool damaged = false;
    levelstring = EncryptorDecryptor::EncryptDecrypt(EncryptedLevelString, &damaged);
    // Parsed without keepGoing, so records holds only the objects before the first unreadable one,
    // and the rules are left unread if there was such a record.
    const ParsedLevelText parsed = parseLevelText(levelstring);
    stringlength = parsed.commas;
    if (!parsed.hasSeparator) {
        lastProblem = EncryptedLevelString.empty() ? "No level text has been read."
                                                    : "The text read is not a level.";
        log::error("level recorder: " + lastProblem);
        return false;
    }

    // Refused before anything is instantiated. A level without object records needs no catalogue
    // and carries on to its rules.
    if (!catalogue && !parsed.records.empty()) {
        lastProblem = "This build has no level catalogue: the level's objects cannot be built.";
        log::error("level recorder: " + lastProblem);
        return false;
    }
    // The first catalogue entry of each number.
    std::unordered_map<std::int32_t, const std::string*> templates;
    // emplace keeps an existing key, so later entries with the same number are ignored. The map
    // points at the entries' own names, which must therefore stay in place until the objects are
    // built.
    if (catalogue)
        for (const CatalogueTemplateInfo& e : catalogue->entries(scene()))
            if (e.placeable) templates.emplace(e.number, &e.templateName);
    // A null parent puts the objects at the top level of the scene, which is also what happens
    // outside the editor when no levelholder is set.
    SceneObject* parent = IsLevelEditor ? nullptr : levelholder.get();
    {
        Scene::Batch batch(scene());
        for (const LevelObjectRecord& r : parsed.records) {
            const auto found = templates.find(r.number);
            // A number with no placeable entry is skipped without a message and does not make the
            // rebuild fail.
            if (found == templates.end()) continue;
            SceneObject* copy = scene().instantiate(*found->second, parent);
            if (!copy) continue;
            copy->setLocalPosition(r.position);
            copy->setEuler(r.rotation);
            copy->setLocalScale(r.scale);
            prefab = *copy;
        }
    }

    Level* level = levelholder ? levelholder->getComponent<Level>() : nullptr;
    levelproperties = level ? Ref<Level>(*level) : Ref<Level>();
    if (level) applyLevelTextRules(parsed, *level);
    // The holder is renamed only when the names were read completely, so a damaged file cannot
    // give it a name made from old values.
    if (level && parsed.rulesComplete) levelholder->setName(level->LevelName + level->CreatorName);

    if (!parsed.objectsComplete || !parsed.rulesComplete) {
        for (const LevelTextProblem& p : parsed.problems)
            if (p.record < 0 || p.message.find("does not read") != std::string::npos ||
                p.message.find("beyond") != std::string::npos) {
                lastProblem = "The level is damaged: " + p.message + ".";
                break;
            }
        if (lastProblem.empty()) lastProblem = "The level is damaged.";
        log::error("level recorder: " + lastProblem);
        return false;
    }
    // Reached only when the whole text was read; the objects are already built and stay, but the
    // rules had no record to go to.
    if (!level) {
        lastProblem = "The level holder has no Level record for the rules.";
        log::error("level recorder: " + lastProblem);
        return false;
    }
    // Odd characters alone do not fail the load, as long as the resulting text parsed completely.
    if (damaged) log::warning("level recorder: the level text had characters no level holds");
    return true;
}

// Works in double and rounds to float at the end. Password 5 gives (5 + 1234) / 7 = 177, then 177
// - 3 + 11 = 185, then 185 / 2 = 92.5, followed by ",v1". Text that is no number leaves output
// unchanged.
void LevelRecorder::Encrypt(const std::string& password) {
    float p = 0.0f;
    if (!parseFloat(password, p)) return;
    const float v = static_cast<float>(((static_cast<double>(p) + kA) / kB - kC + kD) / kE);
    output = formatFloat(v) + ",v1";
}

// Undoes the steps of Encrypt in reverse order: 92.5 * 2 = 185, 185 - 11 + 3 = 177, 177 * 7 - 1234
// = 5. Output is cleared first, so any rejected argument leaves it empty.
void LevelRecorder::Decrypt(const std::string& argument) {
    output.clear();
    const std::size_t comma = argument.find(',');
    if (comma == std::string::npos) return;
    std::string_view second = std::string_view(argument).substr(comma + 1);
    // Only the part up to a second comma has to equal "v1"; text after that comma is ignored.
    second = second.substr(0, second.find(','));
    if (second != "v1") return;
    float x = 0.0f;
    if (!parseFloat(std::string_view(argument).substr(0, comma), x)) return;
    const double v = (static_cast<double>(x) * kE - kD + kC) * kB - kA;
    // The limit lies below 2^53, where a double still holds whole numbers exactly, and well within
    // long long, so the cast below is defined.
    if (!std::isfinite(v) || std::fabs(v) > 9.0e15) return;
    // Rounding to the nearest whole number removes the small error left by the float that Encrypt
    // stored.
    output = std::to_string(static_cast<long long>(std::nearbyint(v)));
}

// Writes each letter's alphabet position, regardless of case, with nothing between the numbers.
// Other ASCII characters go through the same sum and can turn negative: "aZ3" gives 1, 26 and -13,
// joined as "126-13".
void LevelRecorder::EncryptText(const std::string& password) {
    std::string out;
    for (unsigned char c : password) {
        if (c >= 0x80) continue;  // only the ASCII letters have an alphabet position
        const int upper = (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
        out += std::to_string(upper - 'A' + 1);
    }
    output = out;
}

void LevelRecorder::reportFields(FieldWriter& out) const {
    out.field("filepathstring", filepathstring);
    out.field("LevelEditorFilePath", LevelEditorFilePath);
    out.field("IsLevelEditor", IsLevelEditor);
    // The lists are reported by size only, not by content.
    out.field("levelprefabs", static_cast<int>(levelprefabs.size()));
    out.field("levelprefabsinscene", static_cast<int>(levelprefabsinscene.size()));
    out.field("stringlength", static_cast<int>(stringlength));
    out.field("levelholder", levelholder ? levelholder->name() : std::string());
    out.field("lastProblem", lastProblem);
    out.field("note", note);
}

}  // namespace vl::game
