/*
 * Runs the game's frame loop and keeps the registries of templates and scenes it draws on. A game
 * frame applies a pause change, advances clock and input, catches up on fixed steps, runs the
 * scene's callbacks with subsystem hooks between them, and only then carries out a requested scene
 * load. Requests for a load or a pause are just stored until the frame reaches its point for them.
 * Timings add up over game frames until a render publishes and clears them.
 */
#include "engine/core/engine.h"

#include <chrono>

#include "engine/base/log.h"

namespace vl {

void TemplateRegistry::add(std::string name, Factory factory) {
    for (auto& e : entries_)
        if (e.first == name) {
            // Replacing in place keeps the entry's position, and with it the identifier indexOf
            // gives out.
            e.second = std::move(factory);
            return;
        }
    entries_.emplace_back(std::move(name), std::move(factory));
}

bool TemplateRegistry::has(std::string_view name) const { return find(name) != nullptr; }

// The pointer leads into the vector, so adding a new name may invalidate it; use it at once rather
// than storing it.
const TemplateRegistry::Factory* TemplateRegistry::find(std::string_view name) const {
    for (const auto& e : entries_)
        if (e.first == name) return &e.second;
    return nullptr;
}

int TemplateRegistry::indexOf(std::string_view name) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].first == name) return static_cast<int>(i);
    return -1;
}

std::vector<std::string> TemplateRegistry::names() const {
    std::vector<std::string> out;
    for (const auto& e : entries_) out.push_back(e.first);
    return out;
}

// prefs_ reads options_.dataFolder, which works because options_ is declared, and so initialised,
// before it.
Engine::Engine(EngineOptions options)
    : options_(std::move(options)), prefs_(options_.dataFolder) {
    prefs_.load();
    scene_ = std::make_unique<Scene>(*this);
}

Engine::~Engine() {
    // Objects go before the subsystems they are registered with.
    scene_.reset();
    systems_.clear();
}

void Engine::addScene(std::string name, std::function<void(Scene&)> build) {
    sceneList_.push_back({std::move(name), std::move(build)});
}

// The first match wins, so a later scene added under the same name can be reached only by index.
int Engine::sceneIndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < sceneList_.size(); ++i)
        if (sceneList_[i].name == name) return static_cast<int>(i);
    return -1;
}

bool Engine::loadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= sceneCount()) {
        log::error("scene " + std::to_string(buildIndex) + " is not in the build list (" +
                   std::to_string(sceneCount()) + " scenes)");
        return false;
    }
    // A second request in the same frame overwrites the first; true means accepted, not loaded.
    pendingLoad_ = buildIndex;
    return true;
}

bool Engine::loadScene(std::string_view name) {
    int i = sceneIndexOf(name);
    if (i < 0) {
        log::error("no scene named '" + std::string(name) + "' in the build list");
        return false;
    }
    return loadScene(i);
}

bool Engine::loadSceneNow(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= sceneCount()) {
        log::error("scene " + std::to_string(buildIndex) + " is not in the build list");
        return false;
    }
    // Cleared before unloading and building, so a load requested during either one survives and is
    // handled at the end of a later game frame.
    pendingLoad_ = -1;
    // A new scene starts playing, whatever the old one was doing.
    pauseRequested_ = false;
    scene_->unloadAll();
    for (auto& s : systems_) s.system->onSceneUnloaded();
    const SceneEntry& e = sceneList_[buildIndex];
    scene_->build(buildIndex, e.name, e.build);
    return true;
}

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

}  // namespace

void Engine::runGameFrame(float unscaledDeltaTime) {
    const auto frameStart = Clock::now();
    // Only the net change counts: a pause requested and withdrawn between two frames triggers no
    // hook.
    if (pauseRequested_ != time_.worldPaused()) {
        time_.setWorldPaused(pauseRequested_);
        // Held through the pause, a key or stick must not act on the world that resumes.
        if (!pauseRequested_) input_.ignoreHeldUntilReleased();
        for (auto& sys : systems_) sys.system->onWorldPauseChanged(pauseRequested_);
    }
    time_.beginFrame(unscaledDeltaTime);
    input_.beginFrame(time_.unscaledDeltaTime());
    // This reference stays good through a scene load, because loadSceneNow empties and rebuilds
    // the same Scene object.
    Scene& s = *scene_;

    s.runStarts();

    const auto physicsStart = Clock::now();
    // Catch the physics clock up with this frame, one fixed step at a time.
    int steps = 0;
    while (time_.fixedStepDue()) {
        // Bounds the work of a slow frame. With a maximum of 3 and 5 steps due, three run and the
        // fourth pass discards the backlog instead of carrying it over.
        if (steps == time_.maximumFixedSteps()) {
            time_.skipDueFixedSteps();
            break;
        }
        ++steps;
        time_.beginFixedStep();
        s.runFixedStep();
        const float dt = time_.fixedDeltaTime();
        for (auto& sys : systems_) sys.system->fixedStep(dt);
        s.runRoutines(true);
        time_.endFixedStep();
    }
    const double physicsMs = msSince(physicsStart);

    // Picks up components created during the fixed steps, so their onStart comes before their
    // first onUpdate.
    s.runStarts();
    s.runUpdate();
    s.runDelayedCalls();
    s.runRoutines(false);
    const float dt = time_.deltaTime();
    for (auto& sys : systems_) sys.system->afterUpdate(dt);
    s.runLateUpdate();
    for (auto& sys : systems_) sys.system->afterLateUpdate(dt);

    s.endOfFrame();
    // Loading waits until the frame's callbacks have returned, so objects are not torn down in the
    // middle of their own update.
    if (pendingLoad_ >= 0) loadSceneNow(pendingLoad_);
    // Unscaled time keeps saves coming due while the scaled clock is stopped.
    if (prefs_.isDirty()) prefs_.saveWhenDue(time_.unscaledTime());
    for (auto& sys : systems_) sys.system->gameFrameEnded();

    ++drawing_.gameFrames;
    // Added rather than assigned, as one drawn frame may cover several game frames: two of 3 ms
    // and 4 ms give gameMs 7.
    drawing_.physicsMs += physicsMs;
    drawing_.gameMs += msSince(frameStart);
}

void Engine::render(float blend) {
    const auto start = Clock::now();
    // Set before the hooks run, since they read it through drawBlend().
    drawBlend_ = blend;
    for (auto& sys : systems_) sys.system->render();
    drawing_.renderMs = msSince(start);
    lastDrawn_ = drawing_;
    drawing_ = {};
}

// Bypasses the frame stepper, so the caller's delta is used as given and exactly one game frame
// runs.
void Engine::runFrame(float unscaledDeltaTime) {
    runGameFrame(unscaledDeltaTime);
    render(1.0f);
}

void Engine::shutdown() {
    if (prefs_.isDirty()) prefs_.saveBeforeExit();
}

}  // namespace vl
