// The window end to end, under a virtual display: opens it, plays a few frames of an
// interface with a text, a button and an input field, feeds it SDL events (a click, typed
// text, a key), and checks the --screenshot picture shows the interface over the clear colour.
// Skips when no display can be opened.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/platform/window_runner.h"
#include "engine/ui/ui_controls.h"
#include "engine/ui/ui_graphics.h"
#include "engine/ui/ui_input_field.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"

namespace vl {
namespace {

// Calls a function at the start of chosen frames (counted from 1).
class FrameScript : public Component {
    VL_COMPONENT(FrameScript)
  public:
    std::vector<std::pair<int, std::function<void()>>> steps;
    int frame = 0;
    void onUpdate() override {
        ++frame;
        for (auto& [at, fn] : steps)
            if (at == frame) fn();
    }
};

void pushMouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    SDL_Window* w = SDL_GL_GetCurrentWindow();
    if (type == SDL_MOUSEMOTION) {
        e.motion.windowID = SDL_GetWindowID(w);
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.windowID = SDL_GetWindowID(w);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
}

void pushText(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    SDL_PushEvent(&e);
}

void pushKey(Uint32 type, SDL_Keycode key) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    const unsigned char* at(int x, int y) const {  // y from the top
        return &px[(static_cast<std::size_t>(y) * w + x) * 4];
    }
};

Picture load(const std::filesystem::path& file) {
    Picture p;
    int n = 0;
    unsigned char* data = stbi_load(file.string().c_str(), &p.w, &p.h, &n, 4);
    if (!data) return p;
    p.px.assign(data, data + static_cast<std::size_t>(p.w) * p.h * 4);
    stbi_image_free(data);
    return p;
}

int difference(const unsigned char* a, const unsigned char* b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

TEST(PlatformWindow, DrawsTheInterfaceAndTakesInputThroughSdl) {
    std::string why;
    if (!windowSystemAvailable(&why))
        GTEST_SKIP() << "no display to open a window on (" << why
                     << "); run under xvfb-run to test the window";

    std::random_device rd;
    auto folder = std::filesystem::temp_directory_path() /
                  ("vl-window-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(folder);
    int clicks = 0;
    std::string typed;
    bool spaceSeen = false;
    {
        Engine engine(EngineOptions{folder, false});
        engine.addScene("ui", [&](Scene& s) {
            SceneObject& root = s.createObject("Canvas");
            root.addComponent<Canvas>();

            // A big white title in the top half.
            SceneObject& title = s.createObject("Title", &root);
            UiRect& tr = title.addComponent<UiRect>();
            tr.setAnchors({0.5f, 1.0f});
            tr.pivot = {0.5f, 1.0f};
            tr.anchoredPosition = {0, -40};
            tr.sizeDelta = {800, 120};
            UiText& t = title.addComponent<UiText>();
            t.text = "VAULTLINE";
            t.fontSize = 100;
            t.color = {1, 1, 1, 1};
            t.alignment = TextAlign::Center;

            // An orange button in the lower left quarter: 200 x 100 units from (100, 100).
            SceneObject& b = s.createObject("Button", &root);
            UiRect& br = b.addComponent<UiRect>();
            br.setAnchors({0, 0});
            br.pivot = {0, 0};
            br.anchoredPosition = {100, 100};
            br.sizeDelta = {200, 100};
            b.addComponent<UiImage>().color = {1.0f, 0.5f, 0.0f, 1.0f};
            b.addComponent<UiButton>().onClick.add([&] { ++clicks; });

            // An input field on the right.
            SceneObject& f = s.createObject("Field", &root);
            UiRect& fr = f.addComponent<UiRect>();
            fr.setAnchors({1, 0});
            fr.pivot = {1, 0};
            fr.anchoredPosition = {-100, 100};
            fr.sizeDelta = {400, 60};
            f.addComponent<UiImage>();
            UiInputField& field = f.addComponent<UiInputField>();
            field.setCharacterLimit(5);
            field.onEndEdit.add([&](const std::string& text) { typed = text; });

            // On a 640 x 360 window one canvas unit is half a pixel (window y runs down).
            FrameScript& script = s.createObject("Script").addComponent<FrameScript>();
            script.steps.push_back({2, [] {
                                        pushMouse(SDL_MOUSEMOTION, 100, 360 - 75);
                                        pushMouse(SDL_MOUSEBUTTONDOWN, 100, 360 - 75);
                                        pushMouse(SDL_MOUSEBUTTONUP, 100, 360 - 75);
                                    }});
            script.steps.push_back({3, [] {
                                        pushMouse(SDL_MOUSEBUTTONDOWN, 640 - 150, 360 - 65);
                                        pushMouse(SDL_MOUSEBUTTONUP, 640 - 150, 360 - 65);
                                        // Off the controls, so none is drawn highlighted.
                                        pushMouse(SDL_MOUSEMOTION, 320, 160);
                                    }});
            script.steps.push_back({4, [] {
                                        pushText("abc");
                                        pushText("defg");
                                        pushKey(SDL_KEYDOWN, SDLK_RETURN);
                                        pushKey(SDL_KEYDOWN, SDLK_SPACE);
                                    }});
            script.steps.push_back(
                {6, [&] { spaceSeen = s.engine().input().getKey(KeyCode::Space); }});
        });
        UiSystem::install(engine);

        RunOptions o;
        o.width = 640;
        o.height = 360;
        o.vsync = false;
        o.frames = 8;
        o.screenshotFile = (folder / "shot.png").string();
        ASSERT_EQ(runWindowed(engine, o), 0);
    }
    EXPECT_EQ(clicks, 1) << "the pushed click reached the button";
    EXPECT_EQ(typed, "abcde") << "typed text went into the field, cut at its limit";
    EXPECT_TRUE(spaceSeen) << "the key reached the input layer";

    Picture pic = load(folder / "shot.png");
    ASSERT_EQ(pic.w, 640);
    ASSERT_EQ(pic.h, 360);
    const unsigned char* background = pic.at(320, 200);  // between the title and the controls
    // The button: orange right across its middle (canvas 100..300 x 100..200 is pixels
    // 50..150 x 50..100 from the bottom).
    const unsigned char* button = pic.at(100, 360 - 75);
    EXPECT_NEAR(button[0], 255, 2);
    EXPECT_NEAR(button[1], 128, 2);
    EXPECT_NEAR(button[2], 0, 2);
    // The title: some pixels of its box are bright, far from the background.
    int bright = 0;
    for (int y = 20; y < 80; ++y)
        for (int x = 120; x < 520; ++x)
            if (difference(pic.at(x, y), background) > 300) ++bright;
    EXPECT_GT(bright, 500) << "the title's letters are drawn";
    for (int x = 0; x < 640; x += 7)
        EXPECT_LT(difference(pic.at(x, 180), background), 30)
            << "an empty row stays clear, x " << x;
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vl
