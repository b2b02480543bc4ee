// The combat level played in the level scene: the robots count themselves in, and the level
// is won when the last one is destroyed.
#include <filesystem>

#include "enemies/new_bot_die.h"
#include "engine/core/engine.h"
#include "engine/runtime/asset_paths.h"
#include "scenes/robot_template.h"
#include "tests/level/level_test_util.h"

namespace vl::test {
namespace {

class CombatLevelTest : public LevelSceneTest {
  protected:
    void SetUp() override {
        levelFolder = folder_ / "levels";
        std::filesystem::create_directories(levelFolder);
        std::filesystem::copy_file(assetFolder() / "levels" / "combat_arena.json",
                                   levelFolder / "combat_arena.json");
        writeText(levelFolder / "official.json", R"({"levels": ["combat_arena.json"]})");
        extraContent = [](Engine& e) { game::registerRobotTemplates(e); };
    }
    std::vector<game::NewBotDie*> robots() {
        return engine().scene().findComponents<game::NewBotDie>();
    }
};

TEST_F(CombatLevelTest, DestroyingTheLastRobotWinsTheLevel) {
    start({{"ChosenLevel", "0"}, {"CustomLevel", "0"}});
    frames(2);
    ASSERT_TRUE(manager().problem().empty()) << manager().problem();
    EXPECT_TRUE(manager().CombatMode);
    ASSERT_EQ(robots().size(), 3u);
    EXPECT_FLOAT_EQ(manager().enemiesleft, 3.0f);
    playIntro();
    ASSERT_TRUE(manager().LevelStart);

    auto all = robots();
    for (std::size_t i = 0; i + 1 < all.size(); ++i) all[i]->GetDamage(1000.0f, "Kicked");
    frames(2);
    EXPECT_FLOAT_EQ(manager().enemiesleft, 1.0f);
    EXPECT_FALSE(manager().LevelFinished);

    all.back()->GetDamage(1000.0f, "Kicked");
    frames(2);
    EXPECT_FLOAT_EQ(manager().enemiesleft, 0.0f);
    EXPECT_TRUE(manager().LevelFinished) << "the last robot's death wins the combat level";
    EXPECT_GT(manager().TimeTaken, 0.0f);
    // The finish slows the world down to 0.3; removal counts the slowed time.
    const double died = engine().time().time();
    while (engine().time().time() < died + 3.2 && engine().time().frameCount() < 100000) frames(1);
    EXPECT_TRUE(robots().empty()) << "the dead robots are removed";
}

}  // namespace
}  // namespace vl::test
