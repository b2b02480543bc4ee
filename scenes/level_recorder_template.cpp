/*
 * Registers a builder that makes the recorder's object and hands its component the holder found on
 * a catalogue instantiated as its child.
 */
#include "scenes/level_recorder_template.h"

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "level/level_prefab.h"
#include "level/level_recorder.h"

namespace vl::game {

void registerLevelRecorderTemplate(Engine& engine) {
    engine.templates().add(kLevelRecorderTemplate, [](Scene& scene) -> SceneObject& {
        SceneObject& root = scene.createObject(kLevelRecorderTemplate);
        auto& recorder = root.addComponent<LevelRecorder>();
        // Checked when the builder runs, not at registration, so the two templates can be
        // registered in either order.
        if (scene.engine().templates().has(kLevelCatalogueTemplate))
            if (SceneObject* catalogue = scene.instantiate(kLevelCatalogueTemplate, &root))
                if (auto* holder = catalogue->getComponent<ArrayHolder>())
                    recorder.ArrayHolderLevelPrefabs = *holder;
        return root;
    });
}

}  // namespace vl::game
