// The level scene played headless: blows taken one after another redden the screen as health
// falls, and the blow that empties it loses the level once, shows "Fail" on the end panel and
// fades the view to black.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "combat/player_health.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/runtime/headless_session.h"
#include "engine/ui/ui_graphics.h"
#include "level/levelmanager.h"
#include "scenes/game_content.h"
#include "tests/combat/game_level_test.h"

namespace vl {
namespace {

using game::Levelmanager;
using game::player_health;

constexpr float kBlow = 150.0f;

class LevelHealthTest : public test::GameLevelTest {
  protected:
    void SetUp() override { open(0); }

    player_health& health() { return *engine().scene().findComponent<player_health>(); }
    UiImage& hudImage(const char* name) {
        SceneObject* hud = engine().scene().find("HUD");
        EXPECT_NE(hud, nullptr);
        SceneObject* o = hud ? hud->findChild(name) : nullptr;
        EXPECT_NE(o, nullptr) << name;
        return *o->getComponent<UiImage>();
    }
};

TEST_F(LevelHealthTest, BlowsUntilDeathLoseTheLevel) {
    session_->runSeconds(test::kLevelIntroSeconds + 0.5f);
    ASSERT_TRUE(manager().LevelStart);
    UiImage& lowHealth = hudImage("LowHealth");
    UiImage& die = hudImage("Die");
    EXPECT_FLOAT_EQ(lowHealth.color.a, 0.0f) << "transparent at full health";
    EXPECT_FLOAT_EQ(die.color.a, 0.0f);

    player_health& h = health();
    float lastAlpha = lowHealth.color.a;
    int blows = 0;
    while (!h.IsDead && blows < 20) {
        h.ApplyDamage(kBlow, "Hurt1");
        ++blows;
        session_->runSeconds(0.1f);
        if (!h.IsDead) {
            EXPECT_GT(lowHealth.color.a, lastAlpha) << "redder after blow " << blows;
            EXPECT_FALSE(manager().LevelLost) << "health " << h.health;
        }
        lastAlpha = lowHealth.color.a;
    }
    // Blows 0.1 s apart leave no pause to regenerate in.
    EXPECT_EQ(blows, static_cast<int>(std::ceil(game::kFullHealth / kBlow)));
    EXPECT_TRUE(h.IsDead);
    EXPECT_TRUE(manager().LevelLost);
    EXPECT_TRUE(manager().LevelFinished);
    ASSERT_TRUE(manager().FinishText);
    EXPECT_EQ(manager().FinishText->text, "Fail");
    EXPECT_FLOAT_EQ(engine().time().timeScale(), 0.3f) << "the end slows the world";

    h.ApplyDamage(kBlow, "Hurt1");
    session_->runSeconds(3.0f);
    EXPECT_FLOAT_EQ(die.color.a, 1.0f) << "the view has faded to black";
    EXPECT_TRUE(manager().LevelLost);
    const nlohmann::json report = session_->report();
    EXPECT_NE(report.dump().find("player_health"), std::string::npos)
        << "the report shows the health";
}

}  // namespace
}  // namespace vl
