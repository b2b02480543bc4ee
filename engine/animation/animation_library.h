// The animation controller definitions of the game, one JSON file each in a folder
// (assets/animation/<name>.json), read the first time a name is asked for and then shared.
//
// A missing or malformed file never stops the game: the problems are logged once with the
// file name, and the name maps to an empty controller (no parameters, no layers) that plays
// nothing and answers every query with "no such state".
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/controller_definition.h"

namespace vl {

class AnimationLibrary {
  public:
    explicit AnimationLibrary(std::filesystem::path folder = {});

    const std::filesystem::path& folder() const { return folder_; }

    // The definition called name: cached, else read from "<folder>/<name>.json". Names are
    // plain file names without the extension ("robot_melee"); anything with a path separator
    // or "..", or an empty name, is refused with a logged error and gives an empty controller.
    std::shared_ptr<const ControllerDefinition> get(std::string_view name);

    // Stores a definition built in code under its name, replacing any cached one. It is
    // finalised here; when that finds problems they are logged and an empty controller of
    // that name is stored instead.
    std::shared_ptr<const ControllerDefinition> add(ControllerDefinition definition);

    // Problems found when name was loaded or added; empty when it loaded cleanly.
    std::vector<std::string> errors(std::string_view name) const;
    // Forgets every cached definition (controllers keep the ones they hold), so that files
    // changed on disk are read again.
    void clear() { cache_.clear(); }

  private:
    struct Entry {
        std::shared_ptr<const ControllerDefinition> definition;
        std::vector<std::string> errors;
    };
    std::shared_ptr<const ControllerDefinition> store(std::string name, Entry entry);

    std::filesystem::path folder_;
    std::map<std::string, Entry, std::less<>> cache_;
};

}  // namespace vl
