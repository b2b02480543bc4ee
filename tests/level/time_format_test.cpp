// The time format shared by the level timer, the end panel and the level lists.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "level/time_format.h"

namespace vl::game {
namespace {

struct TimeCase {
    float seconds;
    const char* shown;
    friend void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.seconds << " s"; }
};

class FormatTimeTable : public ::testing::TestWithParam<TimeCase> {};

TEST_P(FormatTimeTable, ShowsMinutesSecondsAndMilliseconds) {
    EXPECT_EQ(FormatTime(GetParam().seconds), GetParam().shown) << GetParam().seconds << " s";
}

INSTANTIATE_TEST_SUITE_P(
    Level, FormatTimeTable,
    ::testing::Values(TimeCase{0.0f, "00:00:000"},
                      TimeCase{12.092f, "00:12:092"},  // not "00:12:92", which reads as 12.92 s
                      TimeCase{12.92f, "00:12:920"},
                      TimeCase{65.007f, "01:05:007"},  // milliseconds always take three digits
                      TimeCase{65.07f, "01:05:070"}, TimeCase{65.123f, "01:05:123"},
                      TimeCase{3725.5f, "02:05:500"},   // 1 h 2 min 5.5 s: the hour is dropped
                      TimeCase{59.9996f, "01:00:000"},  // rounds up into the next minute
                      TimeCase{59.9994f, "00:59:999"},  // and stays below it
                      TimeCase{0.0004f, "00:00:000"},   // under half a millisecond
                      TimeCase{0.0006f, "00:00:001"},
                      TimeCase{3600.0f, "00:00:000"},  // exactly one hour
                      TimeCase{599.25f, "09:59:250"},
                      TimeCase{-3.0f, "00:00:000"},  // a nonsense time shows zeros
                      TimeCase{std::numeric_limits<float>::quiet_NaN(), "00:00:000"},
                      TimeCase{std::numeric_limits<float>::infinity(), "00:00:000"}));

TEST(FormatTime, HugeTimesStayWithinTheirFields) {
    const std::string s = FormatTime(3.0e12f);
    ASSERT_EQ(s.size(), 9u) << s;
    EXPECT_EQ(s[2], ':');
    EXPECT_EQ(s[5], ':');
}

}  // namespace
}  // namespace vl::game
