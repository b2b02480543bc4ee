/*
 * Turns small text scripts into timed key, button and axis events and checks how they reach an
 * Input. ScriptedInput::parse and parseFile return a ScriptParseResult holding the events that
 * could be read plus one error per rejected line. The replay tests hand those events to a
 * ScriptedInput and call apply with the current time, then beginFrame, then query the Input. That
 * order matters: what apply feeds in shows up in the queries of the frame that the next beginFrame
 * opens.
 */
#include "engine/input/scripted_input.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "engine/input/input.h"

namespace vl {
namespace {

TEST(ScriptedInputTest, ParsesEveryKindOfLine) {
    // The text mixes leading spaces, a tab, a trailing comment, a CRLF ending and names containing
    // a space, so one parse covers the tolerated layouts.
    const char* text =
        "# warm-up\n"
        "\n"
        "0.5 axis Horizontal 1\n"
        "  1   key space down   # jump\n"
        "1.25\tkey 32 up\r\n"
        "2 key left shift down\n"
        "2.5 button Fire1 down\n"
        "3 axis Mouse X -0.25\n"
        "4 button Fire1 up";  // no newline at the end
    ScriptParseResult r = ScriptedInput::parse(text);
    // The ASSERT forms stop the test here, because indexing events below would run off the end if
    // parsing had produced fewer.
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(r.errors.empty());
    // Nine lines less the comment and the blank one leave seven events.
    ASSERT_EQ(r.events.size(), 7u);
    using Kind = ScriptedEvent::Kind;
    const ScriptedEvent& a = r.events[0];
    EXPECT_EQ(a.kind, Kind::Axis);
    // The event stores an index into kAxisDefinitions, so the test looks up the name instead of
    // fixing a position in the table.
    EXPECT_EQ(kAxisDefinitions[a.axis].name, "Horizontal");
    // Exact comparison is fine for these values: 1, 0.5, 1.25 and -0.25 have exact binary forms.
    EXPECT_EQ(a.value, 1.0f);
    EXPECT_EQ(a.time, 0.5f);
    EXPECT_EQ(a.line, 3);
    EXPECT_EQ(r.events[1].key, KeyCode::Space);
    EXPECT_TRUE(r.events[1].down);
    // "key 32" gives the same key as "key space", so a key can be written as its code or its name.
    // The carriage return after "up" must not become part of that word.
    EXPECT_EQ(r.events[2].key, KeyCode::Space);
    EXPECT_FALSE(r.events[2].down);
    EXPECT_EQ(r.events[2].time, 1.25f);
    // The key name holds a space, as does "Mouse X" below, so a name cannot be taken as just the
    // one word after the kind.
    EXPECT_EQ(r.events[3].key, KeyCode::LeftShift);
    EXPECT_EQ(r.events[4].kind, Kind::Button);
    EXPECT_EQ(kButtonDefinitions[r.events[4].button].name, "Fire1");
    EXPECT_EQ(kAxisDefinitions[r.events[5].axis].name, "Mouse X");
    EXPECT_EQ(r.events[5].value, -0.25f);
    EXPECT_EQ(r.events[6].line, 9);
}

TEST(ScriptedInputTest, BadLinesAreReportedWithTheirLineNumber) {
    struct Case {
        const char* line;
        const char* message;  // part of the message
    };
    const Case cases[] = {
        {"1.0 key space", "expected TIME"},
        {"abc key space down", "not a number"},
        {"nan key space down", "not a number"},
        {"-1 key space down", "negative"},
        {"1 press space down", "unknown event kind"},
        {"1 key spacebar down", "unknown key"},
        {"1 key 400 down", "unknown key"},
        {"1 key space pressed", "expected down or up"},
        {"1 button Fire7 down", "unknown button"},
        {"1 axis Sideways 1", "unknown axis"},
        {"1 axis horizontal 1", "unknown axis"},  // names are case-sensitive
        {"1 axis Horizontal fast", "not a number"},
        {"1 axis Horizontal inf", "not a number"},
        // Axes are held to the range their real sources give.
        {"1 axis Horizontal 1.5", "outside -1 .. 1 for Horizontal"},
        {"1 axis Vertical1 -2", "outside -1 .. 1"},
        {"1 axis Mouse X 1e30", "outside -1000 .. 1000 for Mouse X"},
    };
    for (const Case& c : cases) {
        // Names the failing row in the output, since the expectations below are shared by the
        // whole table.
        SCOPED_TRACE(c.line);
        // A good line before and after: the bad one is on line 3 and nothing else is lost.
        std::string text = "0 key a down\n# comment\n" + std::string(c.line) + "\n2 key a up\n";
        ScriptParseResult r = ScriptedInput::parse(text);
        EXPECT_FALSE(r.ok);
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_EQ(r.errors[0].line, 3);
        // A short printable line is reported back unchanged; the escaping and cutting are covered
        // by the garbage test below.
        EXPECT_EQ(r.errors[0].text, c.line);
        EXPECT_NE(r.errors[0].message.find(c.message), std::string::npos) << r.errors[0].message;
        // rfind with start position 0 can only match at the beginning, so this is a "starts with"
        // check.
        EXPECT_EQ(r.errors[0].describe().rfind("line 3: ", 0), 0u);
        // The good lines on both sides still give events although ok is false, so a caller has to
        // look at ok and not just at whether there are events.
        EXPECT_EQ(r.events.size(), 2u);
    }
}

TEST(ScriptedInputTest, MissingFileIsAnError) {
    ScriptParseResult r = ScriptedInput::parseFile("/nonexistent/dir/input.txt");
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].line, 0);
    EXPECT_NE(r.errors[0].message.find("/nonexistent/dir/input.txt"), std::string::npos);
}

TEST(ScriptedInputTest, AxisValuesAtTheEdgesOfTheirRangeAreKept) {
    // The limits are inclusive: -1 and 1000 pass here, while 1.5 and 1e30 are refused in the table
    // above.
    ScriptParseResult r =
        ScriptedInput::parse("0 axis Horizontal -1\n0 axis Mouse X 1000\n0 axis Mouse Y -7.5\n");
    // gtest evaluates the streamed message only when the assertion fails, so errors[0] is not
    // touched on an empty list.
    ASSERT_TRUE(r.ok) << r.errors[0].describe();
    EXPECT_EQ(r.events[1].value, 1000.0f);
}

// A garbage file printed its raw bytes, terminal escapes and all, once per line.
TEST(ScriptedInputTest, GarbageNeverReachesTheTerminalAsItIs) {
    // The length is passed because the data contains zero bytes, at which a plain C string would
    // end. The literal is split after \x7f because E is a hex digit and would otherwise be read as
    // part of the escape.
    const std::string binary(
        "\x7f"
        "ELF\x02\x01\x01\0\0\0\n\x1b[2J",
        15);
    ScriptParseResult bin = ScriptedInput::parse(binary);
    EXPECT_FALSE(bin.ok);
    // The data spans two lines but gives a single error, so the text check judges the input as a
    // whole.
    ASSERT_EQ(bin.errors.size(), 1u);
    EXPECT_NE(bin.errors[0].message.find("not a text file"), std::string::npos);

    // Text with an escape sequence and a long line: shown escaped and cut.
    const std::string line = "1 key \x1b[31mred" + std::string(200, 'x') + " down";
    ScriptParseResult esc = ScriptedInput::parse(line);
    ASSERT_EQ(esc.errors.size(), 1u);
    const std::string shown = esc.errors[0].describe();
    // No raw escape byte may survive in the message, or printing it could change the terminal's
    // state.
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
    EXPECT_NE(shown.find("\\x1B[31mred"), std::string::npos) << shown;
    // The first 80 bytes, the escape byte spelt in four characters, and "...".
    EXPECT_EQ(esc.errors[0].text.size(), 80u + 3 + 3) << esc.errors[0].text;

    // Many bad lines: a few are shown and the rest counted.
    std::string many;
    for (int i = 0; i < 500; ++i) many += "nonsense\n";
    ScriptParseResult r = ScriptedInput::parse(many);
    ASSERT_EQ(r.errors.size(), kMaxScriptErrors);
    EXPECT_EQ(r.errors.back().message, "481 more lines have errors (not shown)");
}

TEST(ScriptedInputTest, AFolderOrAFifoIsRefusedWithItsName) {
    const std::string dir = ::testing::TempDir();
    ScriptParseResult folder = ScriptedInput::parseFile(dir);
    EXPECT_FALSE(folder.ok);
    ASSERT_EQ(folder.errors.size(), 1u);
    EXPECT_NE(folder.errors[0].message.find("it is a folder"), std::string::npos);
    EXPECT_NE(folder.errors[0].message.find(dir), std::string::npos);

    const std::string fifo = dir + "scripted_input_test.fifo";
    // Clears a leftover from an interrupted run, since mkfifo fails if the path already exists.
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nothing ever writes to this pipe. An ordinary blocking open for reading would wait for a
    // writer, so returning at all is part of what is tested.
    ScriptParseResult pipe = ScriptedInput::parseFile(fifo);
    // Removed before the checks, so a failing assertion does not leave the pipe behind.
    std::remove(fifo.c_str());
    EXPECT_FALSE(pipe.ok);
    ASSERT_EQ(pipe.errors.size(), 1u);
    EXPECT_NE(pipe.errors[0].message.find("FIFO"), std::string::npos);
}

TEST(ScriptedInputTest, ParsesAFile) {
    std::string path = ::testing::TempDir() + "scripted_input_test.txt";
    {
        // The inner scope closes the stream, which flushes the text to disk before parseFile reads
        // it.
        std::ofstream out(path);
        out << "0.1 key e down\n0.2 key e up\n";
    }
    ScriptParseResult r = ScriptedInput::parseFile(path);
    std::remove(path.c_str());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.events.size(), 2u);
}

// Runs frames of length dt, applying the script before each frame as the runtime does, and
// returns the 1-based frame in which space was first pressed (0: never).
int frameOfFirstPress(const char* script, float dt, int frames) {
    ScriptParseResult r = ScriptedInput::parse(script);
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void.
    EXPECT_TRUE(r.ok);
    ScriptedInput scripted(r.events);
    Input input;
    float now = 0.0f;
    for (int f = 1; f <= frames; ++f) {
        // The clock moves first, so frame 1 runs at time dt and not at 0.
        now += dt;
        scripted.apply(input, now);
        input.beginFrame(dt);
        if (input.getKeyDown(KeyCode::Space)) return f;
    }
    return 0;
}

TEST(ScriptedInputTest, EventLandsInTheFirstFrameThatReachesItsTime) {
    struct Case {
        float dt;
        int frame;
    };
    // Frame times that are exact in binary, so the clock hits or passes 1.0 exactly.
    const Case cases[] = {
        {0.25f, 4},   // 0.25 0.5 0.75 1.0: lands exactly at 1.0
        {0.375f, 3},  // 0.375 0.75 1.125
        {0.125f, 8},  // 1.0 after eight frames
        {1.5f, 1},    // one long frame covers it
        {0.0625f, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        // 40 frames leave ample room: the shortest step, 0.0625, needs 16 to reach 1.0.
        EXPECT_EQ(frameOfFirstPress("1.0 key space down\n", c.dt, 40), c.frame);
    }
}

TEST(ScriptedInputTest, UnsortedTimesApplyByTimeThenFileOrder) {
    // A tap at 0.5 (down then up at the same time, in file order) written after a later line.
    ScriptParseResult r = ScriptedInput::parse(
        "2 key c down\n"
        "0.5 key space down\n"
        "0.5 key space up\n");
    ASSERT_TRUE(r.ok);
    ScriptedInput scripted(r.events);
    ASSERT_EQ(scripted.events().size(), 3u);
    // The constructor's result is ordered by time, and the two events at 0.5 keep their file
    // order. Swapping them would turn the tap into a release followed by a key held down.
    EXPECT_EQ(scripted.events()[0].line, 2);
    EXPECT_EQ(scripted.events()[1].line, 3);
    EXPECT_EQ(scripted.events()[2].line, 1);

    Input input;
    // Both halves of the tap are due at once, so down and up arrive before the same beginFrame.
    scripted.apply(input, 0.5f);
    input.beginFrame(0.5f);
    EXPECT_TRUE(input.getKeyDown(KeyCode::Space));  // the tap is not lost
    EXPECT_FALSE(input.getKey(KeyCode::C));
    // Nothing new is due at 1.0. The release seen below comes from the tap, whose up is reported
    // one frame after its down.
    scripted.apply(input, 1.0f);
    input.beginFrame(0.5f);
    EXPECT_TRUE(input.getKeyUp(KeyCode::Space));
    EXPECT_FALSE(scripted.finished());
    scripted.apply(input, 2.0f);
    input.beginFrame(1.0f);
    EXPECT_TRUE(input.getKeyDown(KeyCode::C));
    EXPECT_TRUE(scripted.finished());
}

TEST(ScriptedInputTest, AxisValueHoldsUntilTheNextEventForIt) {
    ScriptParseResult r = ScriptedInput::parse(
        "0 axis Vertical 0.75\n"
        "0 axis Horizontal -1\n"
        "1 axis Vertical 0\n");
    ASSERT_TRUE(r.ok);
    ScriptedInput scripted(r.events);
    Input input;
    float now = 0.0f;
    const float dt = 0.25f;
    for (int f = 0; f < 8; ++f) {
        // Here the clock moves after the frame, so the first frame runs at time 0 and picks up the
        // events written for 0.
        scripted.apply(input, now);
        input.beginFrame(dt);
        SCOPED_TRACE(now);
        // Frames 0 to 3 run at 0 to 0.75 and expect 0.75; the fifth runs at exactly 1.0 and
        // already sees the new value.
        float v = now < 1.0f ? 0.75f : 0.0f;
        // getAxis equals getAxisRaw from the first frame, so a scripted value is not eased in.
        EXPECT_EQ(input.getAxis("Vertical"), v);
        EXPECT_EQ(input.getAxisRaw("Vertical"), v);
        EXPECT_EQ(input.getAxis("Horizontal"), -1.0f);
        now += dt;
    }
}

TEST(ScriptedInputTest, ScriptedButtonActsLikeARealPress) {
    ScriptParseResult r = ScriptedInput::parse("0 button Fire1 down\n0.5 button Fire1 up\n");
    ASSERT_TRUE(r.ok);
    ScriptedInput scripted(r.events);
    Input input;
    // The player holds left ctrl too: releasing the scripted hold does not release Fire1.
    input.onKey(static_cast<int>(KeyCode::LeftControl), true);
    scripted.apply(input, 0.0f);
    input.beginFrame(0.5f);
    EXPECT_TRUE(input.getButtonDown("Fire1"));
    // The script lets go, but ctrl is still down, so the button stays held and reports no release.
    scripted.apply(input, 0.5f);
    input.beginFrame(0.5f);
    EXPECT_TRUE(input.getButton("Fire1"));
    EXPECT_FALSE(input.getButtonUp("Fire1"));
}

TEST(ScriptedInputTest, RewindReplaysFromTheStart) {
    ScriptParseResult r = ScriptedInput::parse("0.1 key space down\n0.2 key space up\n");
    ScriptedInput scripted(r.events);
    Input input;
    // One late call applies both events, as 5.0 is past each of their times.
    scripted.apply(input, 5.0f);
    EXPECT_TRUE(scripted.finished());
    scripted.rewind();
    EXPECT_FALSE(scripted.finished());
    // Only the event at 0.1 is due, so the one at 0.2 must keep the script unfinished. Had rewind
    // not gone back to the start, finished would still be true.
    scripted.apply(input, 0.1f);
    EXPECT_FALSE(scripted.finished());
}

}  // namespace
}  // namespace vl
