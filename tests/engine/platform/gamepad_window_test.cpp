// A controller player in the real window: the Slides course opens in the window runner, a
// virtual game controller is plugged in once the level is on screen, and a scripted player
// drives it frame by frame. What counts is what the game reports (the player's position,
// heading, velocity and movement flags): a resting stick with noise moves nothing, the right
// stick turns the view smoothly at the look rate, the B button crouches, unplugging the pad
// mid-move lets go of everything it held, a pad plugged in again with its stick already
// pushed runs at once, A jumps, B slides under the low bar at speed, Start pauses and Back
// resumes. Skips when no window can be opened.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/input/input_map.h"
#include "engine/input/key_code.h"
#include "engine/platform/window_runner.h"
#include "engine/runtime/report.h"
#include "engine/runtime/runner.h"
#include "engine/ui/ui_system.h"
#include "scenes/game_content.h"

namespace vl {
namespace {

using nlohmann::json;

constexpr int kSlidesLevel = 3;  // "ChosenLevel" of the Slides course
constexpr float kLowBarZ = 22.0f;
constexpr int kFrameLimit = 1800;  // 30 s of game time: the run ends long before
constexpr float kFrameDt = 1.0f / 60.0f;

// What the game reports of the player, read from the run's report every frame.
struct PlayerState {
    bool found = false;
    bool levelStarted = false;
    Vec3 position;
    float yaw = 0.0f;  // degrees, -180..180
    Vec3 velocity;
    float forwardSpeed = 0.0f;  // along the player's heading
    bool grounded = false;
    bool sliding = false;
    bool crouched = false;
    bool crouchInput = false;
    bool covered = false;
    float lookSensitivity = 0.0f;
    bool paused = false;
};

Vec3 vec3(const json& a) {
    return {a.at(0).get<float>(), a.at(1).get<float>(), a.at(2).get<float>()};
}

const json* componentFields(const json& object, const char* type) {
    auto components = object.find("components");
    if (components == object.end()) return nullptr;
    for (const json& c : *components)
        if (c.value("type", "") == type && c.contains("fields")) return &c["fields"];
    return nullptr;
}

float wrapDegrees(float a) {
    a = std::fmod(a, 360.0f);
    if (a > 180.0f) a -= 360.0f;
    if (a < -180.0f) a += 360.0f;
    return a;
}

PlayerState readPlayer(Engine& engine) {
    PlayerState s;
    const json report = buildReport(engine);
    for (const json& o : report["objects"]) {
        const std::string path = o["path"];
        if (path == "Player") {
            const json* c = componentFields(o, "RigidbodyFirstPersonController");
            if (!c) continue;
            s.found = true;
            s.position = vec3(o["position"]);
            s.yaw = wrapDegrees(o["euler"][1].get<float>());
            s.velocity = vec3((*c)["Velocity"]);
            s.forwardSpeed = vec3((*c)["relativeMovementUpdate"]).z;
            s.grounded = (*c)["Grounded"];
            s.sliding = (*c)["IsSliding"];
            s.lookSensitivity = (*c)["XSensitivity"];
        } else if (const json* f = componentFields(o, "Sliding")) {
            s.crouched = (*f)["isCrouch"];
            s.crouchInput = (*f)["CrouchInput"];
            s.covered = (*f)["covered"];
        } else if (const json* f = componentFields(o, "Levelmanager")) {
            s.levelStarted = (*f)["LevelStart"];
            s.paused = (*f)["IsPaused"];
        }
    }
    return s;
}

float horizontalSpeed(const Vec3& v) {
    return std::sqrt(v.x * v.x + v.z * v.z);
}

// A game controller that exists only in SDL: plugged in, driven and unplugged like a real one.
class VirtualPad {
  public:
    // Unplug before the window closes: closing it ends SDL's joystick layer with the pad.
    bool plug() {
        SDL_VirtualJoystickDesc d;
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
        d.axis_mask = (1u << d.naxes) - 1;  // virtual axis n is controller axis n
        d.button_mask = (1u << d.nbuttons) - 1;
        d.name = "Virtual Test Pad";
        int index = SDL_JoystickAttachVirtualEx(&d);
        if (index < 0) return false;
        joystick_ = SDL_JoystickOpen(index);
        if (!joystick_) return false;
        // A trigger at rest is the bottom of the raw range.
        axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
        axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
        return true;
    }

    void unplug() {
        if (!joystick_) return;
        SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }

    bool plugged() const { return joystick_ != nullptr; }
    void axis(SDL_GameControllerAxis a, int value) {
        if (joystick_)
            SDL_JoystickSetVirtualAxis(joystick_, a,
                                       static_cast<Sint16>(std::clamp(value, -32768, 32767)));
    }
    // -1..1 of the stick's travel.
    void stick(SDL_GameControllerAxis a, float value) {
        axis(a, static_cast<int>(std::lround(value * 32767.0f)));
    }
    void button(SDL_GameControllerButton b, bool down) {
        if (joystick_) SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0);
    }

  private:
    SDL_Joystick* joystick_ = nullptr;
};

// The steps of the run, in order.
enum class Step {
    WaitForLevel,  // the intro plays; the pad is plugged in and rests with noise
    Rest,          // resting sticks with noise, the level running
    TurnRight,
    TurnLeft,
    Crouch,      // B held, standing
    CrouchWalk,  // B held, the left stick forward, the right stick turning
    Unplugged,   // the pad is gone mid-move
    Run,         // plugged in again: full forward, steering to the course's heading
    Airborne,    // A pressed
    Slide,       // B held before the low bar
    Pause,       // Start pauses, Back resumes
    Done,
};

const char* const kStepNames[] = {"WaitForLevel", "Rest",       "TurnRight", "TurnLeft",
                                  "Crouch",       "CrouchWalk", "Unplugged", "Run",
                                  "Airborne",     "Slide",      "Pause",     "Done"};

constexpr int kRestFrames = 45;
constexpr int kTurnFrames = 20;
constexpr int kCrouchFrames = 30;
constexpr int kCrouchWalkFrames = 40;
constexpr int kUnpluggedFrames = 90;
constexpr int kSlideFrames = 40;

// What the run saw, checked after the window closed.
struct Seen {
    bool reachedLevel = false;
    bool padPlugged = false;
    bool replugged = false;
    Step last = Step::WaitForLevel;
    // Rest.
    Vec3 restStart, restEnd;
    float restYawStart = 0, restYawEnd = 0;
    // Turning.
    float lookSensitivity = 0;
    float yawBeforeTurn = 0, yawAtTurnPeak = 0, yawAfterTurn = 0;
    float largestYawStep = 0;
    int turnFramesWithoutChange = 0;
    // Crouch and unplug.
    bool crouchedByButton = false;
    float crouchWalkSpeed = 0;
    float yawChangeWhileCrouchWalking = 0;
    float speedAtUnplug = 0;
    bool heldAfterUnplug = true;  // any pad-driven axis or key still read after the unplug
    bool crouchedAtEnd = true;
    float speedAtEnd = 1e9f;
    float yawDriftAtEnd = 1e9f;
    // Run, jump, slide.
    float runStartZ = 0, runSpeedAfterSecond = 0;
    bool left = false, landed = false;
    float jumpHeight = 0;
    float slideEntrySpeed = 0;
    bool slid = false, slidCovered = false;
    float zAtEnd = 0;
    // Pause.
    bool pausedByStart = false, resumedByBack = false;
    std::string firstHighlight, afterDown, afterUp, highlightAfterResume;
    bool stillPausedAfterFirstA = false, resumedByPadClick = false;
    // The window carries out the game's cursor requests.
    bool cursorLockedWhilePlaying = false, cursorFreeWhilePaused = false;
};

// The player at the controller: reads what the game shows and moves the pad.
class PadPlayer final : public EngineSystem {
  public:
    PadPlayer(Engine& engine, Seen& seen) : engine_(engine), seen_(seen) {}

    void afterLateUpdate(float) override {
        ++frame_;
        const PlayerState p = readPlayer(engine_);
        if (!p.found) return;
        const Input& in = engine_.input();
        switch (step_) {
            case Step::WaitForLevel:
                // Plugged in while the window already runs: a hot-plug.
                if (frame_ == 10) seen_.padPlugged = pad_.plug();
                noise();
                if (p.levelStarted) {
                    seen_.reachedLevel = true;
                    seen_.restStart = p.position;
                    seen_.restYawStart = p.yaw;
                    next(Step::Rest);
                }
                break;
            case Step::Rest:
                noise();
                if (inStep_ == kRestFrames) {
                    seen_.cursorLockedWhilePlaying = SDL_GetRelativeMouseMode() == SDL_TRUE;
                    seen_.restEnd = p.position;
                    seen_.restYawEnd = p.yaw;
                    seen_.yawBeforeTurn = p.yaw;
                    seen_.lookSensitivity = p.lookSensitivity;
                    previousYaw_ = p.yaw;
                    pad_.stick(SDL_CONTROLLER_AXIS_RIGHTX, 1.0f);
                    next(Step::TurnRight);
                }
                break;
            case Step::TurnRight:
            case Step::TurnLeft: {
                // Frame by frame, never a jump; the first frame after a stick change may
                // still show the old rate.
                float step = std::fabs(wrapDegrees(p.yaw - previousYaw_));
                seen_.largestYawStep = std::max(seen_.largestYawStep, step);
                if (inStep_ > 1 && step < 1e-3f) ++seen_.turnFramesWithoutChange;
                previousYaw_ = p.yaw;
                if (inStep_ < kTurnFrames) break;
                if (step_ == Step::TurnRight) {
                    seen_.yawAtTurnPeak = p.yaw;
                    pad_.stick(SDL_CONTROLLER_AXIS_RIGHTX, -1.0f);
                    next(Step::TurnLeft);
                } else {
                    pad_.stick(SDL_CONTROLLER_AXIS_RIGHTX, 0.0f);
                    pad_.button(SDL_CONTROLLER_BUTTON_B, true);
                    next(Step::Crouch);
                }
                break;
            }
            case Step::Crouch:
                if (inStep_ == 2) seen_.yawAfterTurn = p.yaw;
                if (inStep_ < kCrouchFrames) break;
                seen_.crouchedByButton = p.crouched && p.crouchInput;
                pad_.stick(SDL_CONTROLLER_AXIS_LEFTY, -1.0f);
                pad_.stick(SDL_CONTROLLER_AXIS_RIGHTX, 0.45f);
                crouchWalkYaw_ = p.yaw;
                next(Step::CrouchWalk);
                break;
            case Step::CrouchWalk:
                if (inStep_ < kCrouchWalkFrames) break;
                // Unplugged with the stick forward, the look stick turning and B held.
                seen_.crouchWalkSpeed = p.forwardSpeed;
                seen_.yawChangeWhileCrouchWalking = std::fabs(wrapDegrees(p.yaw - crouchWalkYaw_));
                seen_.speedAtUnplug = horizontalSpeed(p.velocity);
                pad_.unplug();
                next(Step::Unplugged);
                break;
            case Step::Unplugged:
                if (inStep_ == 3)
                    seen_.heldAfterUnplug =
                        in.getAxisRaw("Vertical") != 0.0f || in.getAxisRaw("Mouse X") != 0.0f ||
                        in.getKey(KeyCode::C) || in.getKey(joystickButtonKey(GamepadButton::B));
                if (inStep_ == kUnpluggedFrames - 30) unpluggedYaw_ = p.yaw;
                if (inStep_ < kUnpluggedFrames) break;
                seen_.crouchedAtEnd = p.crouched || p.crouchInput;
                seen_.speedAtEnd = horizontalSpeed(p.velocity);
                seen_.yawDriftAtEnd = std::fabs(wrapDegrees(p.yaw - unpluggedYaw_));
                seen_.replugged = pad_.plug();
                pad_.stick(SDL_CONTROLLER_AXIS_LEFTY, -1.0f);
                seen_.runStartZ = p.position.z;
                next(Step::Run);
                break;
            case Step::Run:
                steer(p);
                if (inStep_ == 60) seen_.runSpeedAfterSecond = p.forwardSpeed;
                if (inStep_ > 60 && p.grounded && p.position.z > seen_.runStartZ + 6.0f) {
                    jumpFromY_ = p.position.y;
                    pad_.button(SDL_CONTROLLER_BUTTON_A, true);
                    next(Step::Airborne);
                }
                break;
            case Step::Airborne:
                steer(p);
                if (inStep_ == 3) pad_.button(SDL_CONTROLLER_BUTTON_A, false);
                if (!p.grounded) seen_.left = true;
                seen_.jumpHeight = std::max(seen_.jumpHeight, p.position.y - jumpFromY_);
                if (seen_.left && p.grounded && inStep_ > 10) seen_.landed = true;
                // Slide about 2.5 m before the bar, as the course's hint says.
                if (p.position.z > kLowBarZ - 2.5f) {
                    seen_.slideEntrySpeed = p.forwardSpeed;
                    pad_.button(SDL_CONTROLLER_BUTTON_B, true);
                    next(Step::Slide);
                }
                break;
            case Step::Slide:
                steer(p);
                seen_.slid |= p.sliding;
                seen_.slidCovered |= p.sliding && p.covered;
                if (inStep_ < kSlideFrames) break;
                pad_.button(SDL_CONTROLLER_BUTTON_B, false);
                seen_.zAtEnd = p.position.z;
                pad_.button(SDL_CONTROLLER_BUTTON_START, true);
                next(Step::Pause);
                break;
            case Step::Pause:
                if (inStep_ == 3) pad_.button(SDL_CONTROLLER_BUTTON_START, false);
                if (inStep_ == 20) {
                    seen_.pausedByStart = p.paused;
                    seen_.cursorFreeWhilePaused = SDL_GetRelativeMouseMode() == SDL_FALSE;
                    pad_.button(SDL_CONTROLLER_BUTTON_BACK, true);
                }
                if (inStep_ == 23) pad_.button(SDL_CONTROLLER_BUTTON_BACK, false);
                if (inStep_ == 40) {
                    seen_.resumedByBack = !p.paused;
                    pad_.button(SDL_CONTROLLER_BUTTON_START, true);  // pause again...
                }
                if (inStep_ == 43) pad_.button(SDL_CONTROLLER_BUTTON_START, false);
                // ...and work the pause panel with the pad: A shows the highlight, the
                // D-pad moves it, A clicks.
                tapAt(60, SDL_CONTROLLER_BUTTON_A);
                if (inStep_ == 66) {
                    seen_.firstHighlight = highlighted();
                    seen_.stillPausedAfterFirstA = p.paused;
                }
                tapAt(70, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
                if (inStep_ == 76) seen_.afterDown = highlighted();
                tapAt(80, SDL_CONTROLLER_BUTTON_DPAD_UP);
                if (inStep_ == 86) seen_.afterUp = highlighted();
                tapAt(90, SDL_CONTROLLER_BUTTON_A);
                if (inStep_ == 110) {
                    seen_.resumedByPadClick = !p.paused;
                    seen_.highlightAfterResume = highlighted();
                    next(Step::Done);
                }
                break;
            case Step::Done:
                pad_.unplug();
                engine_.requestQuit();
                break;
        }
        ++inStep_;
        seen_.last = step_;
    }

  private:
    // Presses a pad button at frame `at` of the step and lets go three frames later.
    void tapAt(int at, SDL_GameControllerButton b) {
        if (inStep_ == at) pad_.button(b, true);
        if (inStep_ == at + 3) pad_.button(b, false);
    }
    std::string highlighted() {
        UiSystem* ui = UiSystem::of(engine_);
        UiSelectable* s = ui ? ui->navigationFocus() : nullptr;
        return s ? s->object().name() : "<none>";
    }
    void next(Step s) {
        step_ = s;
        inStep_ = 0;
    }

    // A worn stick never rests at exactly 0: up to 15 % either way, changing every frame.
    void noise() {
        static constexpr float kWobble[] = {0.04f, -0.09f, 0.15f, -0.12f, 0.07f, -0.15f};
        const float w = kWobble[frame_ % 6];
        pad_.stick(SDL_CONTROLLER_AXIS_LEFTX, w);
        pad_.stick(SDL_CONTROLLER_AXIS_LEFTY, -w * 0.8f);
        pad_.stick(SDL_CONTROLLER_AXIS_RIGHTX, -w);
        pad_.stick(SDL_CONTROLLER_AXIS_RIGHTY, w * 0.6f);
        // A trigger resting a little off the bottom.
        pad_.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
                  -32768 + static_cast<int>(std::fabs(w) * 20000));
    }

    // Back to the course's heading (yaw 0), as a player holds the line with the right stick:
    // just past the dead zone for small errors, full tilt for large ones.
    void steer(const PlayerState& p) {
        const float error = p.yaw;
        const float u = std::min(1.0f, std::fabs(error) / 6.0f);
        const float push =
            std::fabs(error) < 0.2f ? 0.0f : kStickDeadZone + (1.0f - kStickDeadZone) * u;
        pad_.stick(SDL_CONTROLLER_AXIS_RIGHTX, error > 0 ? -push : push);
    }

    Engine& engine_;
    Seen& seen_;
    VirtualPad pad_;
    Step step_ = Step::WaitForLevel;
    int frame_ = 0;
    int inStep_ = 0;
    float previousYaw_ = 0, crouchWalkYaw_ = 0, unpluggedYaw_ = 0, jumpFromY_ = 0;
};

std::filesystem::path tempFolder() {
    std::random_device rd;
    auto p = std::filesystem::temp_directory_path() /
             ("vl-gamepad-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(p);
    return p;
}

TEST(PlatformGamepad, AControllerPlayerRunsTheSlidesCourse) {
    std::string why;
    if (!windowSystemAvailable(&why))
        GTEST_SKIP() << "no display to open a window on (" << why
                     << "); run under xvfb-run to test the window";

    const auto folder = tempFolder();
    Seen seen;
    {
        RunOptions o;
        o.scene = 1;
        o.sceneGiven = true;
        o.dataDir = folder.string();
        o.prefs.emplace_back("ChosenLevel", std::to_string(kSlidesLevel));
        o.width = 480;
        o.height = 270;
        o.vsync = false;
        o.frames = kFrameLimit;
        o.screenshotFile = (folder / "shot.png").string();  // a fixed frame time
        GameHooks hooks;
        hooks.registerContent = game::registerContent;
        std::string error;
        auto engine = buildEngine(o, hooks, false, error);
        ASSERT_NE(engine, nullptr) << error;
        engine->addSystem<PadPlayer>(*engine, seen);
        ASSERT_EQ(runWindowed(*engine, o), 0);
    }
    std::filesystem::remove_all(folder);

    ASSERT_TRUE(seen.padPlugged) << SDL_GetError();
    ASSERT_TRUE(seen.reachedLevel) << "the level started under the window runner";
    ASSERT_EQ(seen.last, Step::Done)
        << "the run got stuck at " << kStepNames[static_cast<int>(seen.last)];

    // A resting stick with noise moves neither the player nor the view.
    Vec3 drift = seen.restEnd - seen.restStart;
    EXPECT_LT(std::sqrt(drift.x * drift.x + drift.z * drift.z), 0.02f);
    EXPECT_NEAR(wrapDegrees(seen.restYawEnd - seen.restYawStart), 0.0f, 0.01f);

    // The right stick at full tilt turns at the look rate (sensitivity in degrees per look
    // unit), the same every frame, and turns back as far when pushed the other way.
    const float perFrame = seen.lookSensitivity * kStickLookRate * kFrameDt;
    std::printf("look: %.2f deg per frame at full tilt, largest step %.2f, peak %.1f deg\n",
                perFrame, seen.largestYawStep, seen.yawAtTurnPeak - seen.yawBeforeTurn);
    EXPECT_GT(seen.lookSensitivity, 0.0f);
    EXPECT_NEAR(wrapDegrees(seen.yawAtTurnPeak - seen.yawBeforeTurn), perFrame * (kTurnFrames - 1),
                perFrame * 1.5f);
    EXPECT_LE(seen.largestYawStep, perFrame * 1.05f) << "no snap";
    EXPECT_EQ(seen.turnFramesWithoutChange, 0) << "the view turns every frame";
    EXPECT_NEAR(wrapDegrees(seen.yawAfterTurn - seen.yawBeforeTurn), 0.0f, perFrame * 1.5f);

    // B crouches; unplugging mid-move lets go of the stick, the look and the button.
    EXPECT_TRUE(seen.crouchedByButton);
    EXPECT_GT(seen.crouchWalkSpeed, 0.5f) << "the half-forward stick crouch-walks";
    EXPECT_GT(seen.yawChangeWhileCrouchWalking, 5.0f);
    EXPECT_GT(seen.speedAtUnplug, 0.5f);
    EXPECT_FALSE(seen.heldAfterUnplug) << "an unplugged pad holds no axis and no key";
    EXPECT_FALSE(seen.crouchedAtEnd) << "the player stands up when B is gone";
    EXPECT_LT(seen.speedAtEnd, 0.3f) << "the player stops when the stick is gone";
    EXPECT_LT(seen.yawDriftAtEnd, 0.01f) << "the view stops turning when the stick is gone";

    // Plugged in again: the stick runs, A jumps, B slides under the bar at speed.
    ASSERT_TRUE(seen.replugged);
    std::printf("run: %.2f m/s after 1 s, jump %.2f m, slide entry %.2f m/s, end z %.1f\n",
                seen.runSpeedAfterSecond, seen.jumpHeight, seen.slideEntrySpeed, seen.zAtEnd);
    EXPECT_GT(seen.runSpeedAfterSecond, 4.0f);
    EXPECT_TRUE(seen.left) << "A makes the player leave the ground";
    EXPECT_GT(seen.jumpHeight, 0.5f);
    EXPECT_TRUE(seen.landed);
    EXPECT_GT(seen.slideEntrySpeed, 8.0f) << "running at slide speed before the bar";
    EXPECT_TRUE(seen.slid);
    EXPECT_TRUE(seen.slidCovered) << "the slide passes under the low bar";
    EXPECT_GT(seen.zAtEnd, kLowBarZ + 1.0f) << "the player is past the bar";

    EXPECT_TRUE(seen.pausedByStart) << "Start pauses the level";
    EXPECT_TRUE(seen.resumedByBack) << "Back (Escape) resumes it";
    // The pause panel played with the pad.
    EXPECT_EQ(seen.firstHighlight, "Resume") << "the first A highlights the panel's first button";
    EXPECT_TRUE(seen.stillPausedAfterFirstA) << "the first A only shows the highlight";
    EXPECT_EQ(seen.afterDown, "Restart");
    EXPECT_EQ(seen.afterUp, "Resume");
    EXPECT_TRUE(seen.resumedByPadClick) << "A on Resume resumes";
    EXPECT_EQ(seen.highlightAfterResume, "<none>") << "play takes the highlight away";
    EXPECT_TRUE(seen.cursorLockedWhilePlaying) << "the look locks the cursor in the window";
    EXPECT_TRUE(seen.cursorFreeWhilePaused) << "the pause panel frees it";
}

}  // namespace
}  // namespace vl
