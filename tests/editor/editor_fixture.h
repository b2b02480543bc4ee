// An engine with its subsystems, the game's templates and level kinds and the catalogue's
// templates, for building catalogue objects.
#pragma once

#include "engine/runtime/runner.h"
#include "engine/storage/files.h"
#include <string>
#include <vector>

#include "scenes/bullet_templates.h"
#include "scenes/game_content.h"
#include "scenes/level_catalogue.h"
#include "scenes/level_recorder_template.h"
#include "scenes/main_menu_scene.h"
#include "scenes/player_template.h"
#include "scenes/robot_template.h"
#include "tests/support/engine_fixture.h"

namespace vl::game::test {

class CatalogueFixture : public vl::test::EngineFixture {
  protected:
    std::vector<std::string> takenNames;

    void SetUp() override {
        storage::setDataFolderOverride(folder_.path());
        EngineFixture::SetUp();
        installEngineSystems(*engine_);
        registerLevelComponents();
        registerLevelFlow();
        registerRobotTemplates(*engine_);
        registerPlayerTemplate(*engine_);
        registerBulletTemplates(*engine_);
        // A catalogue name must not replace a template the game already has.
        for (const CatalogueItem& e : levelCatalogue())
            if (engine_->templates().has(e.name)) takenNames.push_back(e.name);
        registerCatalogueTemplates(*engine_);
        registerLevelRecorderTemplate(*engine_);
    }
    void TearDown() override {
        EngineFixture::TearDown();
        storage::setDataFolderOverride({});
    }
};

}  // namespace vl::game::test
