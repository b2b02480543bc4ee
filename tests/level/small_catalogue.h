// A small level catalogue for the tests and benchmarks of ".vr" files, registered the way the
// game's catalogue is: the template "LevelCatalogue" carries the ArrayHolder whose Array names
// the placeable templates below.
//   1  "TestSpawn"    the spawn point (tag "Spawn"; cannot be copied)
//   2  "TestBlock"    a resizable block: a box whose body ("Body", with an EasyCubeNew) holds
//                     the rotation and scale a file stores
//   2  "TestBlockTwin" the same number again, later in the list (never rebuilt)
//   12 "TestCrate"    a plain box: root rotation and scale
//   13 "TestFinish"   the finish line (a trigger with FinishVolume)
//   40 "TestRobot"    a stand-in robot: a child tagged "enemy"
//   "TestUnnumbered" has no LevelPrefab (skipped by files)
#pragma once

#include <string>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "level/level_physics.h"
#include "level/level_prefab.h"
#include "level/level_volumes.h"
#include "scenes/level_recorder_template.h"

namespace vl::test {

// Stands in for the resizable block's body component, found by its type name.
class EasyCubeNew : public Component {
    VL_COMPONENT(EasyCubeNew)
};

inline SceneObject& placeable(Scene& scene, const char* name, int number) {
    SceneObject& root = scene.createObject(name);
    root.addComponent<game::LevelPrefab>().prefabnumber = number;
    return root;
}

inline void addLook(SceneObject& o) {
    static MaterialHandle material = makeMaterial({0.6f, 0.62f, 0.66f, 1.0f}, "Test block");
    o.addComponent<MeshRenderer>(MeshCache::get(PrimitiveShape::Box), material);
}

inline SceneObject& testBlock(Scene& scene, const char* name) {
    SceneObject& root = placeable(scene, name, 2);
    SceneObject& body = scene.createObject("Body", &root);
    body.addComponent<EasyCubeNew>();
    game::addBoxShape(root, false);
    addLook(root);
    return root;
}

inline void registerSmallCatalogue(Engine& engine) {
    TemplateRegistry& t = engine.templates();
    t.add("TestSpawn", [](Scene& s) -> SceneObject& {
        SceneObject& o = placeable(s, "TestSpawn", 1);
        o.setTag("Spawn");
        o.getComponent<game::LevelPrefab>()->CannotBeCopied = true;
        return o;
    });
    t.add("TestBlock", [](Scene& s) -> SceneObject& { return testBlock(s, "TestBlock"); });
    t.add("TestBlockTwin", [](Scene& s) -> SceneObject& { return testBlock(s, "TestBlockTwin"); });
    t.add("TestCrate", [](Scene& s) -> SceneObject& {
        SceneObject& o = placeable(s, "TestCrate", 12);
        game::addBoxShape(o, false);
        addLook(o);
        return o;
    });
    t.add("TestFinish", [](Scene& s) -> SceneObject& {
        SceneObject& o = placeable(s, "TestFinish", 13);
        game::addBoxShape(o, true);
        o.addComponent<game::FinishVolume>();
        return o;
    });
    t.add("TestRobot", [](Scene& s) -> SceneObject& {
        SceneObject& o = placeable(s, "TestRobot", 40);
        s.createObject("Hull", &o).setTag("enemy");
        return o;
    });
    t.add("TestUnnumbered", [](Scene& s) -> SceneObject& { return s.createObject("TestUnnumbered"); });
    t.add(game::kLevelCatalogueTemplate, [](Scene& s) -> SceneObject& {
        SceneObject& o = s.createObject(game::kLevelCatalogueTemplate);
        o.addComponent<game::ArrayHolder>().Array = {"TestUnnumbered", "TestSpawn",  "TestBlock",
                                                     "TestBlockTwin",  "TestCrate",  "TestFinish",
                                                     "TestRobot"};
        return o;
    });
    game::registerLevelRecorderTemplate(engine);
}

}  // namespace vl::test
