// The frame-time log of a run (--frame-times FILE): one tab-separated line per drawn frame
// under a commented header, numbers with a period, written atomically when the run ends,
// and a clear message naming the file when it cannot be written.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/frame_time_log.h"
#include "engine/runtime/runner.h"
#include "scenes/game_content.h"
#include "tests/support/temp_folder.h"

namespace vl {
namespace {

// Splits the log text into rows of tab-separated cells. Lines starting with '#' are left out of
// the result; the last of them goes to *header, which may be null. A blank line gives a row
// without cells, and a tab at the end of a line adds no empty cell, because getline finds nothing
// after it.
std::vector<std::vector<std::string>> rows(const std::string& text, std::string* header) {
    std::vector<std::vector<std::string>> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] == '#') {
            if (header) *header = line;
            continue;
        }
        std::vector<std::string> fields;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t')) fields.push_back(cell);
        out.push_back(fields);
    }
    return out;
}

TEST(FrameTimes, AHeadlessRunLogsEveryDrawnFrameWithItsGameFrames) {
    test::TempFolder folder{"frame-times"};
    RunOptions o;
    o.headless = true;
    o.scene = 1;
    o.fps = 30.0f;
    o.frames = 90;
    o.dataDir = (folder / "data").string();
    o.frameTimesFile = (folder / "times.tsv").string();
    GameHooks hooks;
    hooks.registerContent = game::registerContent;
    // The run's own printing is captured and thrown away, to keep it out of the test output.
    testing::internal::CaptureStdout();
    ASSERT_EQ(runHeadless(o, hooks), 0);
    testing::internal::GetCapturedStdout();

    std::ifstream in(o.frameTimesFile);
    std::stringstream text;
    text << in.rdbuf();
    std::string header;
    const auto lines = rows(text.str(), &header);
    EXPECT_EQ(header,
              "# frame\twall_s\tgame_s\tframe_ms\tgame_frames\tphysics_ms\tgame_ms\trender_ms"
              "\tui_ms\tdropped_ms");
    // An ASSERT, so that a wrong row count is reported once instead of once per row in the loop.
    // The 90 frames cover three seconds at 30 fps.
    ASSERT_EQ(lines.size(), 90u) << "one line per drawn frame";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1));
        // The cells are read by index below, so a short row has to stop the test first.
        ASSERT_EQ(lines[i].size(), 10u);
        // Frames are numbered from 1, while i starts at 0.
        EXPECT_EQ(std::stoll(lines[i][0]), static_cast<long long>(i + 1));
        EXPECT_EQ(lines[i][4], "2") << "two game frames per drawn frame at 30 fps";
        // The row for frame 45, for example, must show 1.5 s of game time.
        EXPECT_NEAR(std::stod(lines[i][2]), (i + 1) / 30.0, 1e-3) << "the game clock";
        // Columns 3, 6 and 5 are the frame, game and physics times. Each contains the next, so
        // their order holds however fast the machine is, while exact times could not be tested.
        EXPECT_GE(std::stod(lines[i][3]), std::stod(lines[i][6])) << "the frame holds its game";
        EXPECT_GE(std::stod(lines[i][6]), std::stod(lines[i][5])) << "the game its physics";
        EXPECT_EQ(lines[i][9], "0.000") << "nothing dropped headless";
        EXPECT_EQ(text.str().find(','), std::string::npos) << "a period, never a comma";
    }
}

TEST(FrameTimes, AFileThatCannotBeWrittenIsNamedAndTheRunFails) {
    test::TempFolder folder{"frame-times"};
    RunOptions o;
    o.headless = true;
    o.frames = 3;
    o.dataDir = (folder / "data").string();
    // The parent folder does not exist, and the run has to report that as a failure, not create
    // the folder.
    o.frameTimesFile = (folder / "no such folder" / "times.tsv").string();
    GameHooks hooks;
    hooks.registerContent = game::registerContent;
    // Both streams are captured, but only stderr is examined, so a message printed to stdout would
    // not satisfy the test.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(runHeadless(o, hooks), 1);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // The whole path must appear in the message, not just the file name.
    EXPECT_NE(err.find(o.frameTimesFile), std::string::npos) << err;
}

TEST(FrameTimes, TheLogKeepsWhatItIsGivenInOrder) {
    FrameTimeLog log;
    // Each record gets values derived from its number, so a lost, repeated or reordered record
    // would show up in the last row.
    for (int i = 1; i <= 5000; ++i) {
        FrameTimeRecord r;
        r.frame = i;
        r.frameMs = i * 0.5;
        r.gameFrames = i % 3;
        log.add(r);
    }
    ASSERT_EQ(log.records().size(), 5000u);
    // The header is not wanted here, so null is passed and rows() skips the commented line.
    const auto lines = rows(log.text(), nullptr);
    ASSERT_EQ(lines.size(), 5000u);
    // Record 5000 has 5000 * 0.5 = 2500 ms, written with three decimals, and 5000 % 3 = 2 game
    // frames.
    EXPECT_EQ(lines[4999][0], "5000");
    EXPECT_EQ(lines[4999][3], "2500.000");
    EXPECT_EQ(lines[4999][4], "2");
}

}  // namespace
}  // namespace vl
