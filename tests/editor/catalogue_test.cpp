// The catalogue is a file format: each number names one template, and every template builds
// and carries the number a level file will store for it.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "editor/easy_cube.h"
#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "level/level_prefab.h"
#include "level/level_triggers.h"
#include "scenes/level_catalogue.h"
#include "tests/editor/editor_fixture.h"

namespace vl::game::test {
namespace {

TEST(Catalogue, NumbersAndNamesAreUnique) {
    std::set<int> numbers;
    std::set<std::string> names;
    for (const CatalogueItem& e : levelCatalogue()) {
        EXPECT_TRUE(numbers.insert(e.number).second) << "number " << e.number << " twice";
        EXPECT_TRUE(names.insert(e.name).second) << "name " << e.name << " twice";
        EXPECT_GE(e.number, 0) << e.name;
    }
    // The editor recognises these names when placing, and every scene needs the two markers.
    for (const char* needed : {"BlueDecoration", "Blue Arrow", "Zipline", "Spawn", "PreviewCamera"})
        EXPECT_EQ(names.count(needed), 1u) << needed;
}

// docs/catalogue.md is what level makers read: its table lists every entry, in order.
TEST(Catalogue, LevelMakersDocumentListsEveryEntryInOrder) {
    std::ifstream doc(VL_SOURCE_DIR "/docs/catalogue.md");
    ASSERT_TRUE(doc) << "docs/catalogue.md is missing";
    const std::regex row(R"(^\| (\d+) \| ([^|]+) \|)");
    std::vector<std::string> listed, wanted;
    for (std::string line; std::getline(doc, line);) {
        std::smatch m;
        if (std::regex_search(line, m, row)) listed.push_back(m[1].str() + " " + m[2].str());
    }
    for (const CatalogueItem& e : levelCatalogue())
        wanted.push_back(std::to_string(e.number) + " " + e.name);
    EXPECT_EQ(listed, wanted);
}

using CatalogueBuild = CatalogueFixture;

// Each entry of a filled holder builds a top-level tree whose root carries the entry's
// number; resizable blocks are exactly 2 to 7 and 29 and each has its body "CubeScale" with
// both block components; every other template builds more than a bare root (an unknown level
// kind or a wrong field would leave an inert trigger box and a warning).
TEST_F(CatalogueBuild, EveryTemplateBuildsAndCarriesItsNumber) {
    SceneObject& holderObject = scene().createObject("Catalogue");
    auto& holder = holderObject.addComponent<ArrayHolder>();
    fillCatalogue(holder);
    ASSERT_EQ(holder.Array.size(), levelCatalogue().size());
    std::set<int> blocks;
    for (std::size_t i = 0; i < holder.Array.size(); ++i) {
        const CatalogueItem& e = levelCatalogue()[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(holder.Array[i], e.name);
        log::Capture warnings;
        SceneObject* made = scene().instantiate(holder.Array[i]);
        ASSERT_NE(made, nullptr);
        SceneObject& copy = *made;
        EXPECT_EQ(warnings.text(), "");
        EXPECT_EQ(copy.parent(), nullptr);
        const auto* mark = copy.getComponent<LevelPrefab>();
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->prefabnumber, e.number);
        EXPECT_EQ(mark->CannotBeCopied,
                  std::string(e.name) == "Spawn" || std::string(e.name) == "PreviewCamera");
        SceneObject* body = copy.findChild("CubeScale");
        const bool resizable = body && body->getComponent<EasyCubeNew>() &&
                               body->getComponent<EasyCubePrefab>() &&
                               body->findChild("EasyBlock");
        EXPECT_EQ(resizable, isResizableBlockNumber(e.number));
        if (resizable) blocks.insert(e.number);
        EXPECT_GT(copy.childCount(), 0u);
        // A placed piece uses the level's checkpoint manager; one of its own would respawn a
        // falling player inside the piece.
        EXPECT_EQ(copy.getComponentInChildren<CheckPointManager>(true), nullptr);
    }
    EXPECT_EQ(blocks, (std::set<int>{2, 3, 4, 5, 6, 7, 29}));
    log::Capture warnings;
    frames(3);
    EXPECT_EQ(warnings.text(), "");
    EXPECT_EQ(scene().find("ScratchLevel"), nullptr);
    EXPECT_NE(scene().findWithTag("Spawn"), nullptr);
    EXPECT_NE(scene().findWithTag("PreviewCamera"), nullptr);
}

TEST_F(CatalogueBuild, NamesLeaveTheGamesOtherTemplatesAlone) {
    EXPECT_EQ(takenNames, std::vector<std::string>{});
}

}  // namespace
}  // namespace vl::game::test
