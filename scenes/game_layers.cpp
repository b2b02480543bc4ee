/*
 * Turns layer names into layer numbers and sets which pairs of them collide. A name that finds no
 * slot comes back as 0, the shared default layer, and the setup skips rules for such a layer,
 * since they would change collisions for everything else on it.
 */
#include "scenes/game_layers.h"

#include <string>

#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/core/layers.h"
#include "enemies/new_bot_die.h"

namespace vl::game {
namespace {

// The layers below this one are the engine's own.
constexpr int kFirstUserLayer = 8;

}  // namespace

int gameLayer(Engine& engine, std::string_view name) {
    LayerTable& layers = engine.layers();
    // Looking the name up before claiming a slot gives repeated calls the same number.
    if (int layer = layers.layerFromName(name); layer >= 0) return layer;
    // Slots go out in order of first use: with all user layers free, the first new name gets 8 and
    // the next 9.
    for (int i = kFirstUserLayer; i < kLayerCount; ++i)
        if (layers.layerName(i).empty()) {
            layers.setLayerName(i, std::string(name));
            return i;
        }
    log::warning("no free layer for \"" + std::string(name) + "\"; it shares the default layer");
    return 0;
}

void setUpGameLayers(Engine& engine) {
    const int robot = gameLayer(engine, kRobotLayerName);
    const int ragdoll = gameLayer(engine, kRagdollLayerName);
    const int traversal = gameLayer(engine, kTraversalLayerName);
    const int bullet = gameLayer(engine, kBulletLayerName);
    const int hitbox = gameLayer(engine, kPlayerHitboxLayerName);
    const int sensor = gameLayer(engine, kRobotSensorLayerName);
    LayerTable& layers = engine.layers();
    if (sensor != 0)
        for (int other : {sensor, ragdoll, traversal, bullet})
            if (other != 0) layers.setCollide(sensor, other, false);
    if (traversal != 0) {
        if (robot != 0) layers.setCollide(traversal, robot, false);
        if (ragdoll != 0) layers.setCollide(traversal, ragdoll, false);
    }
    if (bullet != 0) {
        layers.setCollide(bullet, bullet, false);
        if (traversal != 0) layers.setCollide(bullet, traversal, false);
        if (ragdoll != 0) layers.setCollide(bullet, ragdoll, false);
    }
    // Covers every layer number, named or not, so layers claimed further down are already cut off
    // from the hitbox. With bullet 11 and hitbox 12, only the pair 12 and 11 stays on.
    if (hitbox != 0 && bullet != 0)
        for (int i = 0; i < kLayerCount; ++i) layers.setCollide(hitbox, i, i == bullet);
    const int fixture = gameLayer(engine, kFixtureLayerName);
    const int fixtureSensor = gameLayer(engine, kFixtureSensorLayerName);
    if (fixture != 0 && fixtureSensor != 0) {
        for (int i = 0; i < kLayerCount; ++i) layers.setCollide(fixture, i, i == fixtureSensor);
        // The fixture layer is left out of this list because the loop above has just enabled that
        // pair.
        for (int other : {robot, ragdoll, bullet, sensor, traversal, fixtureSensor})
            if (other != 0) layers.setCollide(fixtureSensor, other, false);
    }
}

}  // namespace vl::game
