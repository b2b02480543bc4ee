// What the level manager asks of the reader of custom level files (the editor's level
// recorder implements it on a component of the level scene). The manager finds it among the
// scene's components; without one, a custom level is reported to the player and not played.
#pragma once

#include <string>

namespace vl {
class SceneObject;
}

namespace vl::game {

class LevelFileReader {
  public:
    virtual ~LevelFileReader() = default;
    // The holder the next LoadSavedLevel() builds into (the reader's `levelholder`).
    virtual void setLevelholder(SceneObject& holder) = 0;
    // Reads the file; false when it is missing or unreadable (the reader tells the player).
    virtual bool readTextFile(const std::string& path) = 0;
    // Builds the level read last under the holder, fills the holder's Level record and names
    // the holder after the level and its creator. False when nothing could be built.
    virtual bool LoadSavedLevel() = 0;
    // Why the last read or rebuild failed, for the player (empty: no reason known).
    virtual std::string problem() const { return {}; }
};

}  // namespace vl::game
