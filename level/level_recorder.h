// Writes custom levels to ".vr" files and rebuilds them (see level/level_text.h for the text
// and level/encryptor_decryptor.h for the scramble). One in the level editor, the level scene
// and the main menu (its preview).
//
// Writing (SaveFunc): every active LevelPrefab of the scene becomes an object record (the
// resizable blocks take their rotation and scale from the body under the root), then the
// rules and names of the Level record on `levelholder`; the text is scrambled and written to
// LevelEditorFilePath + name + "-" + creator + ".vr" as one line.
// Reading (readTextFile + LoadSavedLevel): the file's last line is unscrambled and rebuilt,
// in the editor at the top level of the scene, elsewhere under `levelholder`, which is then
// named after the level and its creator (the custom level's identity for best times).
//
// How this game handles the open cases:
// - A file is written by an atomic replace: a failed write (no space, read-only folder)
//   leaves the old file whole, and SaveFunc says why (lastProblem).
// - The file name is built from safe forms of the names (levelFileNameFor): a name with "/",
//   "\", "..", a control character, or over 15 characters never reaches the path as it is.
//   The text keeps the names as they are.
// - A file is read only when it is a regular file of at most kMaxVrFileBytes, in UTF-8; any
//   other is refused with a message naming it, and the text read before stays.
// - A value beyond kMaxLevelTextValue does not read as a number (the rebuild stops there).
// - LoadSavedLevel returns false, with lastProblem saying why, when the text was no level or
//   the rebuild stopped early; what it built stays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/storage/files.h"
#include "level/level.h"
#include "level/level_file_reader.h"
#include "level/level_prefab.h"
#include "level/level_text.h"

namespace vl::game {

// The largest ".vr" file read (far above the 15 MB of a 100,000-object level).
inline constexpr std::size_t kMaxVrFileBytes = std::size_t{64} << 20;
// The longest name used in a file name, in characters.
inline constexpr std::size_t kMaxFileNamePart = 15;

// The form of a level or creator name used in a file name: "/", "\", control characters
// and NUL become "_", a name of dots only (".", "..") becomes "_", a leading "." becomes
// "_", an empty name "_", and the name is cut after kMaxFileNamePart characters.
std::string safeFileNamePart(const std::string& name);
// name + "-" + creator + ".vr" of the safe forms; `changed`, when given, says whether either
// name had to be changed.
std::string levelFileNameFor(const std::string& levelName, const std::string& creatorName,
                             bool* changed = nullptr);

// Reads the line of a ".vr" file: a regular file of at most kMaxVrFileBytes in UTF-8, its
// last line. False with `problem` naming the file otherwise (`missing` when it does not
// exist).
bool readLevelFileLine(const std::string& path, std::string& line, std::string& problem,
                       bool* missing = nullptr);

class LevelRecorder : public Component, public LevelFileReader {
    VL_COMPONENT(LevelRecorder)
  public:
    std::string filepathstring;        // the path last opened by LoadFunc
    std::string LevelEditorFilePath;   // folder saved levels go to ("LevelEditorFilePath")
    bool IsLevelEditor = false;        // scene-set: rebuild at the top level of the scene
    bool Save = false;                 // one-shot requests, served next frame
    bool Load = false;
    Ref<ArrayHolder> ArrayHolderLevelPrefabs;  // scene-set: the catalogue
    std::vector<std::string> levelprefabs;     // the catalogue's Array
    std::vector<Ref<LevelPrefab>> levelprefabsinscene;  // found by the last save
    std::string levelstring;           // the plain text last written or read
    std::string EncryptedLevelString;  // the file's line
    std::int32_t stringlength = 0;     // "," in the object section of the last rebuild
    Ref<SceneObject> levelholder;      // carries the Level record; parents rebuilt objects
    Ref<Level> levelproperties;        // found on levelholder by the last rebuild
    std::string output;                // result of the password transforms
    Ref<SceneObject> prefab;           // the object created last by a rebuild

    void onCreate() override;
    void onUpdate() override;

    // Writes the scene's level to its file. False when it could not be written (the old file
    // stays whole); lastProblem says why. `note` says when the file name used safe forms.
    bool SaveFunc();
    void LoadFunc();
    bool LoadFuncWithString(const std::string& path);
    bool readTextFile(const std::string& path) override;
    bool LoadSavedLevel() override;
    void setLevelholder(SceneObject& holder) override { levelholder = holder; }
    std::string problem() const override { return lastProblem; }
    bool WriteString(const std::string& file_path);
    bool DeleteFile(const std::string& path);

    void Encrypt(const std::string& password);
    void Decrypt(const std::string& argument);
    void EncryptText(const std::string& password);

    // The level text of the scene as SaveFunc writes it (also for the editor's checks).
    std::string levelTextOfScene();
    // The path SaveFunc writes to.
    std::filesystem::path levelFilePath() const;

    std::string lastProblem;  // why the last save, read or rebuild failed; empty when none
    std::string note;         // a remark of the last save (safe file name used)

    void reportFields(FieldWriter& out) const override;
};

}  // namespace vl::game
