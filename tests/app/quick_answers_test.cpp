// The game binary asked for its help or version, or given a flag it does not know, answers
// and stops at once: nothing is played, so the sound bank is neither made nor written to the
// cache folder (tens of megabytes, made on every processor). A run that plays gets it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/app/game_run.h"
#include "tests/support/temp_folder.h"

namespace vl {
namespace {

TEST(QuickAnswers, OnlyARunThatPlaysGetsTheSounds) {
    struct Case {
        std::string arguments;
        int status;
        const char* says;
        bool plays;
    };
    test::TempFolder home{"quick-answers"};
    const std::filesystem::path cache = home / "cache";
    const Case cases[] = {
        {"--help", 0, "usage: vaultline", false},
        {"--version", 0, "Vaultline ", false},
        {"--no-such-flag", 2, "unknown option '--no-such-flag'", false},
        {"--headless --frames 2 --data-dir " + (home / "data").string(), 0, "2 frames drawn",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("vaultline " + c.arguments);
        std::filesystem::remove_all(cache);
        const test::GameRun run = test::runWithoutADisplay(
            c.arguments, "HOME=" + home.path().string() + " XDG_CACHE_HOME=" + cache.string());
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(std::filesystem::exists(cache / "vaultline" / "sounds.bank"), c.plays)
            << (c.plays ? "the sounds were not made" : "the sounds were made for nothing");
    }
}

}  // namespace
}  // namespace vl
