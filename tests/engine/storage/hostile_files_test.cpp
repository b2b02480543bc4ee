// Outside input that is not what it claims to be: a FIFO, a device, a folder or an oversized
// file in place of a data file; JSON nested past the limit, with a member twice or with a
// number no double holds; and temporary files left behind by a write that was killed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <string>

#include "engine/base/log.h"
#include "engine/storage/files.h"
#include "engine/storage/json_file.h"
#include "tests/support/raw_file.h"
#include "tests/support/temp_folder.h"

namespace vl::storage {
namespace {

namespace fs = std::filesystem;
using test::readRaw;
using test::TempFolder;
using test::writeRaw;

constexpr std::size_t kLimit = 1000;

struct RefusedCase {
    const char* name;
    // Makes the thing at `path` that readFile must refuse without blocking or reading it.
    std::function<void(const fs::path& path)> plant;
    const char* reason;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusedRead : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedRead, NamesTheFileAndSaysWhy) {
    TempFolder dir;
    const fs::path path = dir / "prefs.json";
    GetParam().plant(path);
    // A FIFO without a writer used to block here for ever.
    ReadResult read = readFile(path, kLimit);
    EXPECT_FALSE(read.ok);
    EXPECT_TRUE(read.refused);
    EXPECT_FALSE(read.notFound);
    EXPECT_TRUE(read.bytes.empty());
    EXPECT_NE(read.error.find(path.string()), std::string::npos) << read.error;
    EXPECT_NE(read.error.find(GetParam().reason), std::string::npos) << read.error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedRead,
    testing::Values(
        RefusedCase{"Fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
                    "FIFO"},
        RefusedCase{"LinkToDevZero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
                    "character device"},
        RefusedCase{"Folder", [](const fs::path& p) { fs::create_directory(p); }, "folder"},
        RefusedCase{"TooLarge",
                    [](const fs::path& p) { writeRaw(p, std::string(kLimit + 1, 'x')); },
                    "1001 bytes, more than the 1000 allowed"},
        RefusedCase{"SparseHugeFile",
                    [](const fs::path& p) {
                        writeRaw(p, "{}");
                        fs::resize_file(p, std::uintmax_t{200} << 20);
                    },
                    "209715200 bytes"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST(CheckedRead, ALinkToARegularFileAndAFileAtTheLimitAreRead) {
    TempFolder dir;
    writeRaw(dir / "real.json", std::string(kLimit, 'y'));
    fs::create_symlink(dir / "real.json", dir / "link.json");
    ReadResult read = readFile(dir / "link.json", kLimit);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.bytes.size(), kLimit);
}

TEST(CheckedWrite, ATargetThatIsNotARegularFileIsLeftAlone) {
    TempFolder dir;
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink(dir / "pipe", dir / "data.json");
    log::Capture capture;
    WriteResult written = writeFileAtomic(dir / "data.json", "{}");
    EXPECT_FALSE(written.ok);
    EXPECT_NE(written.error.find("FIFO"), std::string::npos) << written.error;
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
    EXPECT_TRUE(fs::is_symlink(dir / "data.json"));
}

struct JsonRuleCase {
    const char* name;
    std::string text;
    const char* where;   // "line L, column C"
    const char* reason;  // part of the message
};

void PrintTo(const JsonRuleCase& c, std::ostream* out) {
    *out << c.name;
}

std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

class JsonRules : public testing::TestWithParam<JsonRuleCase> {};

TEST_P(JsonRules, AreBrokenWithAPlaceInTheFile) {
    JsonReadResult parsed = parseJson(GetParam().text, "level.json");
    EXPECT_FALSE(parsed.ok);
    EXPECT_TRUE(parsed.value.is_null());
    EXPECT_NE(parsed.error.find("\"level.json\""), std::string::npos) << parsed.error;
    EXPECT_NE(parsed.error.find(GetParam().where), std::string::npos) << parsed.error;
    EXPECT_NE(parsed.error.find(GetParam().reason), std::string::npos) << parsed.error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonRules,
    testing::Values(
        // 200 000 arrays inside a volume's fields crashed the recursive copy of the value.
        JsonRuleCase{"DeepNesting",
                     "{\"volumes\": [{\"fields\": {\"x\": " + nested(200000) + "}}]}",
                     "line 1, column 91", "nest deeper than 64 levels"},
        JsonRuleCase{"OneLevelTooDeep", nested(kMaxJsonDepth + 1), "column 65",
                     "nest deeper than 64"},
        JsonRuleCase{"DuplicateMember", "{\n  \"name\": \"A\",\n  \"name\": \"B\"\n}",
                     "line 3, column 8", "the member \"name\" appears twice"},
        JsonRuleCase{"DuplicateInANestedObject", "[{\"a\": 1}, {\"b\": {\"c\": 1, \"c\": 2}}]",
                     "line 1, column 29", "\"c\" appears twice"},
        JsonRuleCase{"NumberBeyondADouble", "{\n  \"scale\": [1, 1e400, 1]\n}", "line 2, column 20",
                     "number overflow"}),
    [](const testing::TestParamInfo<JsonRuleCase>& info) { return info.param.name; });

TEST(JsonRules, NestingUpToTheLimitAndTheSameNameInTwoObjectsAreFine) {
    JsonReadResult deep = parseJson(nested(kMaxJsonDepth), "deep.json");
    ASSERT_TRUE(deep.ok) << deep.error;
    JsonReadResult twice = parseJson(R"([{"a": 1}, {"a": {"a": 2}}])", "twice.json");
    ASSERT_TRUE(twice.ok) << twice.error;
    EXPECT_EQ(twice.value[1]["a"]["a"], 2);
}

// --- Temporary files of killed writes ---

void age(const fs::path& file, std::time_t seconds) {
    struct timeval times[2];
    times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - seconds;
    times[0].tv_usec = times[1].tv_usec = 0;
    ASSERT_EQ(::utimes(file.c_str(), times), 0);
}

// A process id that runs nothing: one past the highest the kernel hands out is never used.
std::string deadPid() {
    std::string max = readRaw("/proc/sys/kernel/pid_max");
    return std::to_string(std::stoll(max.empty() ? "4194304" : max) + 1);
}

TEST(StaleTemporaryFiles, OnlyOldOnesOfOurPatternWhoseWriterIsGoneAreRemoved) {
    TempFolder dir;
    const std::string me = std::to_string(::getpid());
    const std::string parent = std::to_string(::getppid());  // runs, and is not us
    struct Planted {
        std::string name;
        std::time_t age;
        bool removed;
    };
    const Planted planted[] = {
        {".prefs.json.tmp-" + deadPid() + "-0", 120, true},  // killed mid-save
        {".data.json.tmp-" + me + "-3", 120, true},          // our pid, from an earlier run
        {".prefs.json.tmp-" + deadPid() + "-1", 5, false},   // too young to be sure
        {".prefs.json.tmp-" + parent + "-0", 120, false},    // its writer may still be on it
        {".prefs.json.tmp-" + parent + "-1", 7200, true},    // no write takes two hours
        {"prefs.json.tmp-1-0", 7200, false},                 // not our pattern: no dot
        {".prefs.json.tmp-12x-0", 7200, false},              // not our pattern
        {".prefs.json.tmp-1-", 7200, false},                 // not our pattern
        {".prefs.json.tmp-9999999999999999999-0", 7200, false},  // no process id fits that
        {"prefs.json", 7200, false},
    };
    for (const Planted& p : planted) {
        writeRaw(dir / p.name, "x");
        age(dir / p.name, p.age);
    }
    fs::create_directory(dir / "LevelEditor");
    const std::string inSubfolder = "LevelEditor/.a.vr.tmp-" + deadPid() + "-0";
    writeRaw(dir / inSubfolder, "x");
    age(dir / inSubfolder, 7200);

    log::Capture capture;
    std::size_t expected = 0;
    for (const Planted& p : planted) expected += p.removed;
    EXPECT_EQ(removeStaleTemporaryFiles(dir.path()), expected);
    for (const Planted& p : planted) EXPECT_EQ(pathExists(dir / p.name), !p.removed) << p.name;
    EXPECT_TRUE(pathExists(dir / inSubfolder)) << "only the folder given is cleaned";
    EXPECT_TRUE(capture.contains("left by a write that was interrupted")) << capture.text();
}

}  // namespace
}  // namespace vl::storage
