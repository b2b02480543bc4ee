// The command line: every flag, and a clear message for every bad value.
#include <gtest/gtest.h>

#include "engine/runtime/command_line.h"

namespace vl {
namespace {

TEST(CommandLine, ParsesEveryFlag) {
    ParseResult r = parseCommandLine({"--headless", "--scene", "1", "--fps", "30", "--seconds",
                                      "2.5", "--seed", "42", "--data-dir", "/tmp/x", "--pref",
                                      "ChosenLevel=2", "--pref", "Name=a=b", "--input", "run.txt",
                                      "--report", "r.json", "--size", "800x600", "--vsync", "off",
                                      "--frame-times", "t.tsv"});
    // The checks below read the options, which mean nothing after a failed parse, so the test
    // stops here and prints the parser's message.
    ASSERT_TRUE(r.ok) << r.error;
    const RunOptions& o = r.options;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.scene, 1);
    EXPECT_FLOAT_EQ(o.fps, 30.0f);
    // 30 frames per second for 2.5 seconds gives 75 frames.
    EXPECT_EQ(o.frameBudget(), 75);
    EXPECT_EQ(o.seed, 42u);
    EXPECT_EQ(o.dataDir, "/tmp/x");
    // An ASSERT, because prefs[1] below would be out of range if a repeated --pref replaced the
    // earlier one.
    ASSERT_EQ(o.prefs.size(), 2u);
    EXPECT_EQ(o.prefs[1].first, "Name");
    EXPECT_EQ(o.prefs[1].second, "a=b") << "only the first '=' splits";
    EXPECT_EQ(o.inputFile, "run.txt");
    EXPECT_EQ(o.reportFile, "r.json");
    EXPECT_EQ(o.frameTimesFile, "t.tsv");
    EXPECT_EQ(o.width, 800);
    EXPECT_FALSE(o.vsync);
}

// One second at the default rate would be far fewer than 600 frames, so the first check shows
// --frames winning. With no flags, 600 frames are ten seconds at 60 fps; --fps 50 keeps the ten
// seconds and gives 500.
TEST(CommandLine, FramesWinOverSecondsAndTheDefaultIsTenSeconds) {
    EXPECT_EQ(parseCommandLine({"--frames", "600", "--seconds", "1"}).options.frameBudget(), 600);
    EXPECT_EQ(parseCommandLine({}).options.frameBudget(), 600);
    EXPECT_EQ(parseCommandLine({"--fps", "50"}).options.frameBudget(), 500);
}

TEST(CommandLine, RejectsBadValuesWithAMessage) {
    struct Case {
        std::vector<std::string> args;
        // Text that the error must contain: the flag's name, the expected KEY=VALUE form, or the
        // words for an unknown option.
        const char* mentions;
    };
    // Several values here would pass a careless parser: "1e3" starts with a digit, "nan" and "inf"
    // are read as floats by the standard functions, 99999999999 does not fit in 32 bits, and
    // "10x10" has the right form but is still refused.
    const Case cases[] = {
        {{"--scene"}, "--scene"},
        {{"--scene", "-1"}, "--scene"},
        {{"--scene", "one"}, "--scene"},
        {{"--fps", "0"}, "--fps"},
        {{"--fps", "nan"}, "--fps"},
        {{"--seconds", "inf"}, "--seconds"},
        {{"--seconds", "-3"}, "--seconds"},
        {{"--frames", "1e3"}, "--frames"},
        {{"--frames", "99999999999"}, "--frames"},
        {{"--pref", "novalue"}, "KEY=VALUE"},
        {{"--pref", "=3"}, "KEY=VALUE"},
        {{"--size", "10x10"}, "--size"},
        {{"--size", "wide"}, "--size"},
        {{"--vsync", "maybe"}, "--vsync"},
        {{"--frame-times"}, "--frame-times"},
        {{"--bogus"}, "unknown option"},
    };
    for (const Case& c : cases) {
        ParseResult r = parseCommandLine(c.args);
        EXPECT_FALSE(r.ok) << c.args[0];
        EXPECT_NE(r.error.find(c.mentions), std::string::npos) << r.error;
    }
}

}  // namespace
}  // namespace vl
