// JSON records: round trip in both layouts, and clear messages for broken files.
#include "engine/storage/json_file.h"

#include <gtest/gtest.h>

#include "engine/base/log.h"
#include "tests/support/raw_file.h"
#include "tests/support/temp_folder.h"

namespace vl::storage {
namespace {

namespace fs = std::filesystem;
using test::readRaw;
using test::TempFolder;
using test::writeRaw;

TEST(JsonFile, RoundTripsInBothLayouts) {
    TempFolder dir;
    // The name mixes a two-byte UTF-8 character with a tab and quotes, which JSON must escape.
    // 0.75 is exact in binary, so comparing the records for equality is sound.
    const nlohmann::json record = {{"ResolutionSetting", "Med"},
                                   {"Transparency", 0.75},
                                   {"NativeWidth", 1920},
                                   {"Name", "caf\xc3\xa9\t\"quoted\""}};
    ASSERT_TRUE(writeJsonFile(dir / "pretty.json", record).ok);
    ASSERT_TRUE(writeJsonFile(dir / "compact.json", record, JsonLayout::Compact).ok);

    const std::string pretty = readRaw(dir / "pretty.json");
    const std::string compact = readRaw(dir / "compact.json");
    EXPECT_EQ(pretty.back(), '\n');
    EXPECT_NE(pretty.find("\n  \""), std::string::npos);
    // The tab in the name is written as an escape and no value contains a space, so whitespace
    // found here could come only from the layout.
    EXPECT_EQ(compact.find_first_of("\n\t "), std::string::npos);

    for (const char* name : {"pretty.json", "compact.json"}) {
        JsonReadResult read = readJsonFile(dir / name, 1 << 20);
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.value, record) << name;
    }
}

struct BrokenCase {
    const char* name;
    std::string text;
    // Line and column count from 1, and the column starts again on each line.
    std::size_t line;
    std::size_t column;
};

void PrintTo(const BrokenCase& c, std::ostream* out) {
    *out << c.name;
}

class BrokenJson : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenJson, NamesFileLineAndColumn) {
    TempFolder dir;
    const fs::path file = dir / "broken.json";
    writeRaw(file, GetParam().text);
    JsonReadResult read = readJsonFile(file, 1 << 20);
    EXPECT_FALSE(read.ok);
    EXPECT_FALSE(read.notFound);
    // A failed read must not hand over the part that was parsed before the error.
    EXPECT_TRUE(read.value.is_null());
    EXPECT_NE(read.error.find(file.string()), std::string::npos) << read.error;
    const std::string where =
        "line " + std::to_string(GetParam().line) + ", column " + std::to_string(GetParam().column);
    EXPECT_NE(read.error.find(where), std::string::npos) << read.error;
}

// The column is that of the offending byte: on the third line of the first case, two spaces, "b",
// the colon and a space fill columns 1 to 7, so the bracket is at 8. Truncated text is reported
// one past its end: 11 characters give column 12, and empty text gives column 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenJson,
    testing::Values(BrokenCase{"BadValueOnThirdLine", "{\n  \"a\": 1,\n  \"b\": ]\n}", 3, 8},
                    BrokenCase{"Truncated", "{\"a\": [1, 2", 1, 12}, BrokenCase{"Empty", "", 1, 1},
                    BrokenCase{"InvalidUtf8", "[\"\xff\"]", 1, 3},
                    BrokenCase{"TrailingGarbage", "{}\nx", 2, 1}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return info.param.name; });

TEST(JsonFile, MissingFileIsReportedAsNotFound) {
    TempFolder dir;
    JsonReadResult read = readJsonFile(dir / "data.json", 1 << 20);
    EXPECT_FALSE(read.ok);
    EXPECT_TRUE(read.notFound);
    EXPECT_NE(read.error.find("data.json"), std::string::npos);
}

TEST(JsonFile, TextThatIsNotUtf8IsRefusedAndTheOldFileStays) {
    TempFolder dir;
    const fs::path file = dir / "data.json";
    ASSERT_TRUE(writeJsonFile(file, {{"a", 1}}).ok);
    const std::string before = readRaw(file);

    log::Capture capture;
    // The byte 0xc3 opens a two-byte sequence that never finishes. nlohmann's dump throws on this
    // by default, but the caller must get a failed result, with the file not yet touched.
    WriteResult result = writeJsonFile(file, {{"a", "bad \xc3"}});
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(file.string()), std::string::npos) << result.error;
    EXPECT_TRUE(capture.contains("error: "));
    EXPECT_EQ(readRaw(file), before);
}

}  // namespace
}  // namespace vl::storage
