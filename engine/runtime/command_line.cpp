/*
 * Reads the argument list from left to right into a RunOptions, checking the form and range of
 * numbers before storing them. The first bad or unknown option ends the parse with ok false and a
 * message for the user. A repeated option overwrites the earlier value, except that preferences
 * pile up. frameBudget later turns the chosen length into drawn frames.
 */
#include "engine/runtime/command_line.h"

#include <charconv>
#include <cmath>

namespace vl {
namespace {

// The whole text must be a number: "60fps" stops before the f and is refused. from_chars also
// accepts "inf" and "nan", and a nan would slip through the callers' range checks because < and >
// are both false for it. out may have been written even when the result is false.
bool parseNumber(const std::string& text, double& out) {
    const char* b = text.data();
    const char* e = b + text.size();
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e && std::isfinite(out);
}

// Refuses "1.5" (parsing stops at the dot), a leading plus sign and a value too large for 64 bits.
bool parseInteger(const std::string& text, std::int64_t& out) {
    const char* b = text.data();
    const char* e = b + text.size();
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e;
}

}  // namespace

// frames wins even when it is 0. Otherwise 2.5 s at 30 fps gives 75 frames, and halves round away
// from zero, so 0.25 s gives 7.5 and then 8.
std::int64_t RunOptions::frameBudget() const {
    if (frames) return *frames;
    float s = seconds ? *seconds : 10.0f;
    return static_cast<std::int64_t>(std::llround(static_cast<double>(s) * fps));
}

// The defaults quoted here are plain text, so changing one in RunOptions or in frameBudget means
// changing it here too.
std::string usageText() {
    return R"(usage: vaultline [options]

Plays Vaultline in a window, or with --headless without a window, GPU or sound card
on a fixed frame time and scripted input.

  --headless           run without a window
  --scene N            scene to start: 0 main menu, 1 level, 2 level editor (default 0)
  --fps F              drawn frames per second of a headless run or a --screenshot
                       capture (default 60); the game itself always runs 60 frames a
                       second, so a script plays the same at any F
  --seconds S          run length in seconds of game time (headless default 10; in a
                       window the run ends then too)
  --frames N           run length in drawn frames (wins over --seconds)
  --seed N             seed of the shared random generator (default 1)
  --data-dir DIR       folder for preferences and saved files (default:
                       $XDG_DATA_HOME/vaultline or ~/.local/share/vaultline)
  --pref KEY=VALUE     set a preference before the start (repeatable); VALUE is an
                       integer, a float or else a string
  --input FILE         scripted input: "TIME axis NAME VALUE", "TIME key CODE down|up",
                       "TIME button NAME down|up", one a line, "#" starts a comment
  --report FILE        write a JSON report of the final state
  --frame-times FILE   write each drawn frame's times (frame, physics, game, drawing) as
                       tab-separated text when the run ends
  --fullscreen         desktop fullscreen window
  --windowed           windowed (default)
  --size WxH           window size (default 1280x720)
  --vsync on|off       wait for the display (default on)
  --screenshot FILE    render --frames N frames and write the last one as PNG
  --help               this text
  --version            the version
)";
}

ParseResult parseCommandLine(const std::vector<std::string>& args) {
    ParseResult r;
    RunOptions& o = r.options;
    // Hands back a copy of r, so the options read before the bad one are still filled in and a
    // caller has to look at ok first.
    auto fail = [&r](std::string message) {
        r.ok = false;
        r.error = std::move(message);
        return r;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Stepping i here keeps the loop from reading the value as an option. The next argument is
        // taken whatever it looks like: after --report, "--headless" becomes a file name. False
        // only when the list has ended.
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--fullscreen") {
            o.fullscreen = true;
        } else if (a == "--windowed") {
            o.fullscreen = false;
        } else if (a == "--scene") {
            std::int64_t n;
            // n has no value until parseInteger succeeds, so the range tests must stay to its
            // right.
            if (!value(v) || !parseInteger(v, n) || n < 0 || n > 1000)
                return fail("--scene takes a scene number such as 0, 1 or 2");
            o.scene = static_cast<int>(n);
            // Tells an explicit --scene 0 from the default 0.
            o.sceneGiven = true;
        } else if (a == "--fps") {
            double f;
            // The lower bound also keeps fps from being 0, which HeadlessSession divides by.
            if (!value(v) || !parseNumber(v, f) || f < 1.0 || f > 1000.0)
                return fail("--fps takes a number of frames per second from 1 to 1000");
            o.fps = static_cast<float>(f);
        } else if (a == "--seconds") {
            double s;
            if (!value(v) || !parseNumber(v, s) || s < 0.0 || s > 1.0e6)
                return fail("--seconds takes a number of seconds from 0 to 1000000");
            o.seconds = static_cast<float>(s);
        } else if (a == "--frames") {
            std::int64_t n;
            if (!value(v) || !parseInteger(v, n) || n < 0 || n > 100000000)
                return fail("--frames takes a whole number of frames from 0 to 100000000");
            o.frames = n;
        } else if (a == "--seed") {
            std::int64_t n;
            if (!value(v) || !parseInteger(v, n) || n < 0) return fail("--seed takes a whole number >= 0");
            o.seed = static_cast<std::uint64_t>(n);
        } else if (a == "--data-dir") {
            if (!value(v) || v.empty()) return fail("--data-dir takes a folder");
            o.dataDir = v;
        } else if (a == "--pref") {
            if (!value(v)) return fail("--pref takes KEY=VALUE");
            // Splits at the first equals sign: "a=b=c" gives key a and value b=c. An empty value
            // passes, an empty key does not.
            auto eq = v.find('=');
            if (eq == std::string::npos || eq == 0)
                return fail("--pref takes KEY=VALUE, got '" + v + "'");
            o.prefs.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else if (a == "--input") {
            if (!value(v) || v.empty()) return fail("--input takes a file");
            o.inputFile = v;
        } else if (a == "--report") {
            if (!value(v) || v.empty()) return fail("--report takes a file");
            o.reportFile = v;
        } else if (a == "--frame-times") {
            if (!value(v) || v.empty()) return fail("--frame-times takes a file");
            o.frameTimesFile = v;
        } else if (a == "--size") {
            if (!value(v)) return fail("--size takes WxH, for example 1280x720");
            auto x = v.find('x');
            std::int64_t w, h;
            // A second x is caught by parseInteger, since "1x2x3" leaves "2x3" for the height.
            // Bounds are tested on 64 bits, before the narrowing to int.
            if (x == std::string::npos || !parseInteger(v.substr(0, x), w) ||
                !parseInteger(v.substr(x + 1), h) || w < 64 || h < 64 || w > 16384 || h > 16384)
                return fail("--size takes WxH with each side from 64 to 16384, got '" + v + "'");
            o.width = static_cast<int>(w);
            o.height = static_cast<int>(h);
        } else if (a == "--vsync") {
            if (!value(v) || (v != "on" && v != "off")) return fail("--vsync takes on or off");
            o.vsync = v == "on";
        } else if (a == "--screenshot") {
            if (!value(v) || v.empty()) return fail("--screenshot takes a file");
            o.screenshotFile = v;
        } else {
            return fail("unknown option '" + a + "' (see --help)");
        }
    }
    return r;
}

}  // namespace vl
