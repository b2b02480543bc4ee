// The catalogue: every object a level maker can place, each with its fixed catalogue number.
// The numbers are what level files store, so a number once shipped never changes and is never
// reused; a new object takes the next free number (docs/catalogue.md lists them all).
//
// Resizable blocks (numbers 2 to 7 and 29) are the editor's boxes (editor/easy_cube.h) in the
// looks of the official levels. The rest reuse the pieces the official levels are built from
// (level/level_builder.h): a placed finish line, robot or ladder is the same object as a
// level file's volume of that kind, built at a default size that the editor then scales.
#pragma once

#include <iosfwd>
#include <vector>

namespace vl {
class Engine;
}  // namespace vl

namespace vl::game {

class ArrayHolder;

struct CatalogueItem {
    int number;
    const char* name;
};

// Every entry in the order the editor offers them.
const std::vector<CatalogueItem>& levelCatalogue();
// Registers every entry as a template of the engine under its name (a copy is a top-level
// tree whose root carries the entry's LevelPrefab), and the template "LevelCatalogue"
// (kLevelCatalogueTemplate), an object with the filled ArrayHolder. The robots need their templates
// (registerRobotTemplates) and the volume kinds theirs (registerLevelComponents,
// registerLevelFlow) by the time a copy is made.
void registerCatalogueTemplates(Engine& engine);
// Fills `holder` with the whole catalogue's template names, in the same order (replacing what
// it held): the one call a scene that places or loads level objects makes.
void fillCatalogue(ArrayHolder& holder);

// One line per entry, number first: "2 Block Slate".
void printCatalogue(std::ostream& out);
// Adds "vaultline level catalogue" (that list) to the level maker's commands.
void addCatalogueCommand();

}  // namespace vl::game
