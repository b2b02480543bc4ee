// What makes an object placeable in a custom level, and the catalogue of placeable templates.
//
// Catalogue contract (level files and the editor rely on it):
// - the catalogue is an ArrayHolder's `Array`: template names of the engine's template registry,
//   in the order the editor's inventory shows them (the editor picks by position in the list);
// - every template that is to be saved carries a LevelPrefab on its root, whose `prefabnumber`
//   is what level files store; a number never changes once shipped, since files refer to
//   templates only by it (it need not equal the template's position in the list);
// - when two entries share a number, the first in list order is the one a file rebuilds;
// - numbers 2, 3, 4, 5, 6, 7 and 29 are resizable blocks: below the template's root there is a
//   body carrying the EasyCubeNew component, whose rotation and scale are what a file stores;
// - the editor recognises the template names "BlueDecoration", "Blue Arrow" and "Zipline" when
//   placing.
// A scene gets the catalogue by copying the template "LevelCatalogue" (kLevelCatalogueTemplate),
// whose root carries the ArrayHolder with the full list; the template "LevelRecorder" makes the
// level file reader and writer with such a catalogue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"

namespace vl {
class Scene;
}

namespace vl::game {

inline constexpr const char* kLevelCatalogueTemplate = "LevelCatalogue";
inline constexpr const char* kLevelRecorderTemplate = "LevelRecorder";

// On every placeable template, and so on every placed object.
class LevelPrefab : public Component {
    VL_COMPONENT(LevelPrefab)
  public:
    // The catalogue number written to level files; on reading it picks the template.
    std::int32_t prefabnumber = 0;
    // The editor refuses to copy objects that have it set (the spawn point, for one).
    bool CannotBeCopied = false;

    void reportFields(FieldWriter& out) const override;
};

// Catalogue numbers of the resizable blocks, whose body (not the root) carries the rotation and
// scale a file stores.
bool isResizableBlockNumber(std::int32_t prefabnumber);

// What a catalogue template is, found by copying it once (see ArrayHolder::entries).
struct CatalogueTemplateInfo {
    std::string templateName;
    bool placeable = false;  // the template exists and its root has a LevelPrefab
    std::int32_t number = 0;
    bool finish = false;  // holds a finish line (LevelFinish or FinishVolume)
    bool spawn = false;   // is or holds the object tagged "Spawn"
    bool robot = false;   // holds a robot (an object tagged "enemy")
};

// One in each scene that places or loads level objects.
class ArrayHolder : public Component {
    VL_COMPONENT(ArrayHolder)
  public:
    // The catalogue: template names, in inventory order.
    std::vector<std::string> Array;

    // One entry per name of Array, in order. Each template is copied once, looked at and
    // destroyed (at the end of the frame) without ever waking; the answer is kept until Array changes.
    const std::vector<CatalogueTemplateInfo>& entries(Scene& scene) const;

    void reportFields(FieldWriter& out) const override;

  private:
    mutable std::vector<std::string> probedArray_;
    mutable std::vector<CatalogueTemplateInfo> entries_;
};

}  // namespace vl::game
