// The preference store: restart survival, type rules, text typing, odd keys, corrupt files.
#include "engine/storage/preference_store.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/base/log.h"
#include "tests/support/raw_file.h"
#include "tests/support/temp_folder.h"

namespace vl::storage {
namespace {

namespace fs = std::filesystem;
using test::readRaw;
using test::TempFolder;
using test::writeRaw;

// Compares floats by representation, because == calls 0.0f and -0.0f equal while their bits are
// 0x00000000 and 0x80000000.
std::uint32_t bits(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

class Preferences : public testing::Test {
  protected:
    // A second store on the same folder, as after a restart of the game.
    PreferenceStore restarted() {
        // The store is handed back by value, so PreferenceStore has to stay movable or copyable. A
        // failed load is reported but does not stop the calling test.
        PreferenceStore again(dir.path());
        FileResult loaded = again.load();
        EXPECT_TRUE(loaded.ok) << loaded.error;
        return again;
    }
    // Must stay declared before prefs: members are built in order, and prefs takes its folder from
    // dir.path(). Destruction runs the other way round, so the folder outlives the store.
    TempFolder dir;
    PreferenceStore prefs{dir.path()};
};

TEST_F(Preferences, SurvivesARestartWithEveryType) {
    ASSERT_TRUE(prefs.load().ok);  // no file yet: empty and fine
    EXPECT_EQ(prefs.size(), 0u);
    prefs.setInt("ChosenLevel", 7);
    // The lowest int32 has no positive counterpart, so reading the digits as an int32 first and
    // negating afterwards would overflow.
    prefs.setInt("Min", INT32_MIN);
    prefs.setFloat("SensX", 0.1f);
    prefs.setFloat("Whole", 3.0f);
    prefs.setFloat("NegativeZero", -0.0f);
    // Two-byte UTF-8, quotes and a line break in one value: the quotes and the break need escaping
    // in JSON, and the é must come back as the same two bytes.
    prefs.setString("LevelPath", "/levels/caf\xc3\xa9 \"one\"\n-x.vr");
    prefs.setString("Empty", "");
    ASSERT_TRUE(prefs.save().ok);

    PreferenceStore again = restarted();
    EXPECT_EQ(again.size(), 7u);
    EXPECT_EQ(again.getInt("ChosenLevel"), 7);
    EXPECT_EQ(again.getInt("Min"), INT32_MIN);
    // Compared by bits, because for NegativeZero a plain float comparison would also accept +0.0f.
    EXPECT_EQ(bits(again.getFloat("SensX")), bits(0.1f));
    EXPECT_EQ(bits(again.getFloat("NegativeZero")), bits(-0.0f));
    // A whole float stays a float: reading it as an int gives the default.
    EXPECT_EQ(again.getFloat("Whole"), 3.0f);
    EXPECT_EQ(again.getInt("Whole", -1), -1);
    EXPECT_EQ(again.getString("LevelPath"), "/levels/caf\xc3\xa9 \"one\"\n-x.vr");
    // Asks for the key itself, since getString gives "" for a missing key too and could not tell
    // the two apart.
    EXPECT_TRUE(again.hasKey("Empty"));
    // Filling the store from disk does not count as a change.
    EXPECT_FALSE(again.isDirty());
}

TEST_F(Preferences, EveryFloatComesBackBitForBit) {
    // The seed is fixed and the standard defines the sequence of mt19937, so each run tests the
    // same values and a failure can be repeated.
    std::mt19937 random(12345);
    // Values at the edges of the format. 16777217 is 2^24 + 1, which a float cannot hold, so the
    // literal is already rounded to 16777216; 1e-38f lies below FLT_MIN and is therefore
    // subnormal.
    std::vector<float> values = {FLT_MAX,     -FLT_MAX,    FLT_MIN, FLT_TRUE_MIN, FLT_EPSILON,
                                 1.0f / 3.0f, 16777217.0f, 65.25f,  1e-38f,       123456.789f};
    while (values.size() < 5000) {
        // Taking raw 32-bit words as floats spreads the samples over all exponents, where a
        // uniform range would hardly touch the tiny ones. Words that form a NaN or an infinity are
        // dropped, because setFloat refuses them.
        float f = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if (std::isfinite(f)) values.push_back(f);
    }
    auto key = [](size_t i) { return std::to_string(i); };
    for (size_t i = 0; i < values.size(); ++i) prefs.setFloat(key(i), values[i]);
    ASSERT_TRUE(prefs.save().ok);

    PreferenceStore again = restarted();
    // ASSERT ends the test at the first mismatch, which keeps a broken format from printing
    // thousands of failures.
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(bits(again.getFloat(key(i))), bits(values[i])) << "value " << values[i];
}

TEST_F(Preferences, OneTypePerKeyAndDefaultsForTheWrongType) {
    prefs.setInt("k", 5);
    EXPECT_EQ(prefs.getFloat("k"), 5.0f);  // an int reads as a float
    // Numbers are not turned into text: the caller's fallback comes back, not "5".
    EXPECT_EQ(prefs.getString("k", "fallback"), "fallback");

    prefs.setFloat("k", 2.5f);
    // A stored float is not truncated for getInt. 2.5f gives the default 0 here and 42 on the next
    // line, never 2.
    EXPECT_EQ(prefs.getInt("k"), 0);
    EXPECT_EQ(prefs.getInt("k", 42), 42);
    EXPECT_EQ(prefs.getFloat("k"), 2.5f);

    prefs.setString("k", "text");
    EXPECT_EQ(prefs.getFloat("k", -1.0f), -1.0f);
    EXPECT_EQ(prefs.getString("k"), "text");

    EXPECT_EQ(prefs.getInt("missing", 9), 9);
    EXPECT_EQ(prefs.getFloat("missing"), 0.0f);
    EXPECT_EQ(prefs.getString("missing"), "");
    // The three sets replaced one another under "k", and asking for "missing" added nothing, so
    // one entry is left.
    EXPECT_EQ(prefs.size(), 1u);
}

TEST_F(Preferences, NonFiniteFloatsAreRefusedAndTheOldValueStays) {
    prefs.setFloat("SensY", 2.0f);
    log::Capture capture;
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()}) {
        // A refused set returns false and leaves the earlier 2.0f in place, rather than clearing
        // the key or storing a substitute.
        EXPECT_FALSE(prefs.setFloat("SensY", bad));
        EXPECT_EQ(prefs.getFloat("SensY"), 2.0f);
    }
    EXPECT_TRUE(capture.contains("warning: preference \"SensY\" not set"));
    EXPECT_FALSE(prefs.setFloat("New", std::numeric_limits<float>::quiet_NaN()));
    // For a key that did not exist before, a refusal must not leave an entry behind.
    EXPECT_FALSE(prefs.hasKey("New"));
}

struct TextCase {
    const char* text;
    // The comparison covers the held type as well as the content, so an int 3 does not match a
    // float 3.0f. That is why the table spells out std::int32_t and std::string.
    PreferenceValue expected;
};

TEST_F(Preferences, SetFromTextTypesLikeTheCommandLineFlag) {
    // The table fixes the order of attempts: a whole int32 first, then a finite float, and
    // otherwise the text unchanged as a string. The entire text has to match, so one space before
    // or after the 3 makes it a string, and "007" is decimal 7. 2147483648 is 2^31, which a float
    // holds exactly.
    const TextCase cases[] = {
        {"3", std::int32_t{3}},
        {"-7", std::int32_t{-7}},
        {"+2", std::int32_t{2}},
        {"007", std::int32_t{7}},
        {"2147483647", std::int32_t{INT32_MAX}},
        {"-2147483648", std::int32_t{INT32_MIN}},
        {"2147483648", 2147483648.0f},  // past int32: a float
        {"2.5", 2.5f},
        {"1e3", 1000.0f},
        {"-.5", -0.5f},
        {"+0.25", 0.25f},
        {"3.", 3.0f},
        {"nan", std::string("nan")},  // not a finite float, so a string
        {"inf", std::string("inf")},
        {"-infinity", std::string("-infinity")},
        {"1e99", std::string("1e99")},  // beyond float range
        {"0x10", std::string("0x10")},
        {" 3", std::string(" 3")},
        {"3 ", std::string("3 ")},
        {"2,5", std::string("2,5")},
        {"+", std::string("+")},
        {"+-3", std::string("+-3")},
        {"", std::string("")},
        {"Yes", std::string("Yes")},
    };
    // All cases go through the same key, so each one also replaces the previous value, often of
    // another type.
    for (const TextCase& c : cases) {
        ASSERT_TRUE(prefs.setFromText("key", c.text)) << c.text;
        const PreferenceValue* stored = prefs.find("key");
        // Has to be an ASSERT, because the pointer is dereferenced right after it.
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(*stored, c.expected)
            << "text \"" << c.text << "\" got type index " << stored->index();
    }
}

TEST_F(Preferences, DirtyOnlyWhenSomethingChanged) {
    EXPECT_FALSE(prefs.isDirty());
    // Deleting a key that is absent, or clearing a store that is already empty, changes nothing
    // and so must not ask for a write.
    prefs.deleteKey("absent");
    prefs.deleteAll();
    EXPECT_FALSE(prefs.isDirty());
    EXPECT_TRUE(prefs.saveIfDirty().ok);
    EXPECT_FALSE(pathExists(prefs.filePath()));  // nothing to save, nothing written

    prefs.setInt("a", 1);
    EXPECT_TRUE(prefs.isDirty());
    ASSERT_TRUE(prefs.saveIfDirty().ok);
    EXPECT_FALSE(prefs.isDirty());
    EXPECT_TRUE(pathExists(prefs.filePath()));

    // Setting the value already stored leaves the flag alone, so code may set a preference
    // repeatedly without causing writes.
    prefs.setInt("a", 1);
    EXPECT_FALSE(prefs.isDirty());
    prefs.setFloat("a", 1.0f);  // same number, other type
    EXPECT_TRUE(prefs.isDirty());
    // Each save clears the flag again, so the next check of isDirty can only be answering for the
    // one change made after it.
    prefs.save();
    // -0.0f == 0.0f is true, so a store that looked for changes with == would miss the next set
    // and lose the sign on disk.
    prefs.setFloat("a", -0.0f);
    prefs.save();
    prefs.setFloat("a", 0.0f);  // a different bit pattern is a change
    EXPECT_TRUE(prefs.isDirty());
    prefs.save();
    prefs.deleteKey("a");
    EXPECT_TRUE(prefs.isDirty());
}

TEST_F(Preferences, DeleteAllSurvivesARestart) {
    prefs.setInt("CurrentVersion", 3);
    prefs.setString("LevelEditorFilePath", "/x/");
    prefs.save();
    // The saved file holds two keys at this point. After the clear, one is set again and saved;
    // finding only that one after the restart shows that a save writes the whole set and does not
    // merge with what the file held.
    prefs.deleteAll();
    EXPECT_FALSE(prefs.hasKey("CurrentVersion"));
    prefs.setInt("CurrentVersion", 4);
    prefs.save();
    PreferenceStore again = restarted();
    EXPECT_EQ(again.size(), 1u);
    EXPECT_EQ(again.getInt("CurrentVersion"), 4);
}

TEST_F(Preferences, AFailedSaveStaysDirtyAndSaysWhy) {
    // A regular file cannot have children, so the folder "blocker/prefs" cannot be created whoever
    // runs the test, root included.
    writeRaw(dir / "blocker", "a file where the folder should be");
    PreferenceStore blocked(dir / "blocker" / "prefs");
    blocked.setInt("a", 1);
    log::Capture capture;
    WriteResult result = blocked.save();
    EXPECT_FALSE(result.ok);
    // The error has to name the path, so that the player can find what is in the way.
    EXPECT_NE(result.error.find("blocker"), std::string::npos) << result.error;
    // The flag stays set after a failure; clearing it would make saveIfDirty skip the values that
    // never reached the disk.
    EXPECT_TRUE(blocked.isDirty());
    EXPECT_TRUE(capture.contains("error: "));

    // A target that is a folder: the write itself fails, the folder stays.
    fs::create_directory(dir / PreferenceStore::kFileName);
    prefs.setInt("a", 1);
    EXPECT_FALSE(prefs.save().ok);
    EXPECT_TRUE(prefs.isDirty());
    EXPECT_TRUE(isFolder(dir / PreferenceStore::kFileName));
}

TEST_F(Preferences, OddKeysStayKeysAndNeverBecomePaths) {
    // Names that would be trouble as file names or unescaped JSON. The NUL key gives its length, 3
    // + 1 + 6 = 10, because building a string from a plain literal would stop at the NUL and store
    // just "nul".
    const std::string keys[] = {"../x",
                                "..",
                                "",
                                " spaced key ",
                                "a/b",
                                "quote\"s",
                                "back\\slash",
                                "caf\xc3\xa9",
                                std::string("nul\0inside", 10),
                                "BestTimeCustomMy Level-Me"};
    // Every key gets its own number, 1 to 10, so two keys that were merged or swapped show up as a
    // wrong value after the restart.
    int n = 0;
    for (const std::string& key : keys) EXPECT_TRUE(prefs.setInt(key, ++n)) << key;
    ASSERT_TRUE(prefs.save().ok);

    PreferenceStore again = restarted();
    n = 0;
    for (const std::string& key : keys) EXPECT_EQ(again.getInt(key), ++n) << key;
    EXPECT_EQ(again.size(), std::size(keys));
    // Taken as a path, "../x" would have put a file beside the test folder.
    EXPECT_FALSE(pathExists(dir.path().parent_path() / "x"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    // One file for all keys, and no temporary file left over from the save.
    EXPECT_EQ(names, std::vector<std::string>{"prefs.json"});
}

TEST_F(Preferences, TextThatIsNotUtf8IsRefused) {
    log::Capture capture;
    EXPECT_FALSE(prefs.setInt("bad\xff", 1));
    EXPECT_FALSE(prefs.setString("k", "bad\xc3"));
    EXPECT_FALSE(prefs.setString("k", "\xed\xa0\x80"));  // a lone surrogate
    EXPECT_EQ(prefs.size(), 0u);
    EXPECT_TRUE(capture.contains("not valid UTF-8"));
    // The nlohmann library throws by default when it writes out a string that is not UTF-8.
    // Refusing such text in the setters keeps the problem away from the save, where the other
    // preferences would be at stake.
    EXPECT_TRUE(prefs.save().ok);
}

TEST_F(Preferences, FileKeepsTheTypeOfEachValue) {
    prefs.setInt("i", 3);
    prefs.setFloat("f", 2.0f);
    prefs.setFloat("g", 0.1f);
    // The text "3" next to the int 3: the two must stay different types in the file.
    prefs.setString("s", "3");
    // Floats are written in their shortest form: 0.1, not 0.10000000149011612.
    const nlohmann::json expected = nlohmann::json::parse(R"({"version": 1, "values": {
        "f": {"type": "float", "value": 2.0},
        "g": {"type": "float", "value": 0.1},
        "i": {"type": "int", "value": 3},
        "s": {"type": "string", "value": "3"}}})");
    // nlohmann compares numbers by value, so 2 and 2.0 would be equal here, and the order of keys
    // does not matter. The explicit "type" entries are what tell an int from a float.
    EXPECT_EQ(prefs.toJson(), expected);
    prefs.save();
    const std::string text = readRaw(prefs.filePath());
    EXPECT_EQ(nlohmann::json::parse(text), expected);
    // Looks at the raw text for the shortest form of the number. The line break in the pattern
    // proves that no digits follow 0.1, and it relies on "value" being the last entry of its
    // object.
    EXPECT_NE(text.find("\"value\": 0.1\n"), std::string::npos) << text;

    std::vector<std::string> visited;
    prefs.forEach([&](const std::string& key, const PreferenceValue&) { visited.push_back(key); });
    // The keys were set in the order i, f, g, s, so this result shows that forEach goes by sorted
    // key and not by insertion.
    EXPECT_EQ(visited, (std::vector<std::string>{"f", "g", "i", "s"}));
}

// Each text is unusable as a whole; the store must start empty and keep the file aside.
struct CorruptCase {
    const char* name;
    const char* text;
    // A part of the expected error message, not the whole of it.
    const char* reason;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside CorruptCase.
// Without it a failure would print the struct as raw bytes.
void PrintTo(const CorruptCase& c, std::ostream* out) {
    *out << c.name;
}

class CorruptPreferences : public testing::TestWithParam<CorruptCase> {};

TEST_P(CorruptPreferences, FileIsKeptAsideAndTheStoreStartsEmpty) {
    TempFolder dir;
    const fs::path file = dir / "prefs.json";
    writeRaw(file, GetParam().text);
    PreferenceStore prefs(dir.path());
    // Set before loading, to show that load drops what is in memory even when it fails. The size
    // of 0 checked below depends on it.
    prefs.setInt("stale", 1);

    log::Capture capture;
    FileResult loaded = prefs.load();
    EXPECT_FALSE(loaded.ok);
    EXPECT_NE(loaded.error.find(GetParam().reason), std::string::npos) << loaded.error;
    EXPECT_NE(loaded.error.find("prefs.json.corrupt"), std::string::npos) << loaded.error;
    EXPECT_TRUE(capture.contains("error: preferences file is unusable"));
    EXPECT_EQ(prefs.size(), 0u);
    // An empty store after a failed load has nothing to save, so it does not count as changed.
    EXPECT_FALSE(prefs.isDirty());
    // The unusable file is moved, not copied, which leaves the name free for the next save.
    EXPECT_FALSE(pathExists(file));
    EXPECT_EQ(readRaw(dir / "prefs.json.corrupt"), GetParam().text);

    // The store works normally afterwards.
    prefs.setInt("fresh", 2);
    ASSERT_TRUE(prefs.save().ok);
    PreferenceStore again(dir.path());
    EXPECT_TRUE(again.load().ok);
    EXPECT_EQ(again.getInt("fresh"), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CorruptPreferences,
    testing::Values(
        CorruptCase{"NotJson", "{\"version\": 1, \"values\": {\n  \"a\": tru", "line 2"},
        CorruptCase{"Empty", "", "line 1, column 1"},
        CorruptCase{"NoValues", "{\"version\": 1}", "no \"values\" object"},
        CorruptCase{"ValuesNotAnObject", "{\"version\": 1, \"values\": []}", "no \"values\""},
        CorruptCase{"OtherVersion", "{\"version\": 2, \"values\": {}}", "not version 1"},
        CorruptCase{"TopLevelArray", "[1, 2]", "no \"values\" object"}),
    [](const testing::TestParamInfo<CorruptCase>& info) { return info.param.name; });

TEST_F(Preferences, ASecondCorruptFileDoesNotReplaceTheFirst) {
    writeRaw(prefs.filePath(), "first broken");
    log::Capture capture;
    // This load moves the first file aside, which is what makes room for the second one at the
    // same path.
    prefs.load();
    writeRaw(prefs.filePath(), "second broken");
    FileResult second = prefs.load();
    // With "prefs.json.corrupt" taken, a numbered name is used instead. Reusing the plain name
    // would destroy the first copy.
    EXPECT_NE(second.error.find("prefs.json.corrupt-2"), std::string::npos) << second.error;
    EXPECT_EQ(readRaw(dir / "prefs.json.corrupt"), "first broken");
    EXPECT_EQ(readRaw(dir / "prefs.json.corrupt-2"), "second broken");
}

// A preferences file that cannot be read at all may still hold the player's best times: it
// is moved aside before anything is saved, and when it cannot even be moved no save replaces
// it.
TEST_F(Preferences, AnUnreadableFileThatCannotBeMovedIsNeverSavedOver) {
    // A folder where the file should be: whoever runs the test can neither read nor move it.
    fs::create_directories(prefs.filePath());
    // A file inside the folder, so that the check further down can tell whether load or save
    // emptied or replaced it.
    writeRaw(prefs.filePath() / "mine.txt", "keep me");
    log::Capture capture;
    FileResult loaded = prefs.load();
    EXPECT_FALSE(loaded.ok);
    // Load reports more than the failure to read: it also announces that saves to this path will
    // be refused.
    EXPECT_NE(loaded.error.find("will not be saved over it"), std::string::npos) << loaded.error;
    prefs.setInt("ChosenLevel", 2);
    EXPECT_EQ(prefs.getInt("ChosenLevel"), 2) << "the game goes on with the value in memory";
    // The refusal holds although the store has a changed value. It stays dirty, so the value is
    // not forgotten.
    WriteResult saved = prefs.save();
    EXPECT_FALSE(saved.ok);
    EXPECT_NE(saved.error.find("is left as it is"), std::string::npos) << saved.error;
    EXPECT_TRUE(prefs.isDirty());
    EXPECT_EQ(readRaw(prefs.filePath() / "mine.txt"), "keep me");
    // Once the obstacle is gone, saving works again.
    fs::remove_all(prefs.filePath());
    // The save looks at the path afresh, so no second load is needed, and the value set during the
    // blockage is the one written.
    EXPECT_TRUE(prefs.save().ok);
    EXPECT_EQ(restarted().getInt("ChosenLevel"), 2);
}

TEST_F(Preferences, AFileWithoutReadPermissionIsKept) {
    // Root ignores permission bits, so the file would load normally and there would be nothing to
    // test.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    writeRaw(prefs.filePath(), R"({"version": 1, "values": {}})");
    // Renaming needs write permission on the folder, not on the file, so a file nobody can read
    // can still be moved aside.
    fs::permissions(prefs.filePath(), fs::perms::none);
    log::Capture capture;
    FileResult loaded = prefs.load();
    EXPECT_FALSE(loaded.ok);
    EXPECT_NE(loaded.error.find("kept as"), std::string::npos) << loaded.error;
    prefs.setInt("ChosenLevel", 2);
    EXPECT_TRUE(prefs.save().ok);
    // The moved file keeps its mode, so reading must be allowed again before its content can be
    // compared.
    fs::permissions(dir / "prefs.json.corrupt", fs::perms::owner_read);
    EXPECT_EQ(readRaw(dir / "prefs.json.corrupt"), R"({"version": 1, "values": {}})");
}

TEST_F(Preferences, BadEntriesAreSkippedAndACopyIsKept) {
    // Six entries are bad, each in its own way: 10000000000 exceeds the int32 limit of 2147483647,
    // 1.5 is no int, 1e300 is beyond a float's range of about 3.4e38, "bool" is no accepted type,
    // 3 is not a string, and 7 is not an object with a type. One good entry stands before them and
    // one after, so stopping at the first bad one would be noticed.
    const std::string text = R"({"version": 1, "values": {
        "good": {"type": "int", "value": 4},
        "big": {"type": "int", "value": 10000000000},
        "fraction": {"type": "int", "value": 1.5},
        "huge": {"type": "float", "value": 1e300},
        "mystery": {"type": "bool", "value": true},
        "mismatch": {"type": "string", "value": 3},
        "bare": 7,
        "name": {"type": "string", "value": "kept"}}})";
    writeRaw(prefs.filePath(), text);
    log::Capture capture;
    FileResult loaded = prefs.load();
    // The file as a whole is usable, so load succeeds; the skipped entries appear only in the log,
    // each named by its key.
    EXPECT_TRUE(loaded.ok) << loaded.error;
    EXPECT_EQ(prefs.size(), 2u);
    EXPECT_EQ(prefs.getInt("good"), 4);
    EXPECT_EQ(prefs.getString("name"), "kept");
    for (const char* key : {"big", "fraction", "huge", "mystery", "mismatch", "bare"})
        EXPECT_TRUE(capture.contains("preference \"" + std::string(key) + "\"")) << key;
    // Here the file stays where it is and a copy is made. The next save writes only the two
    // entries that were understood, so the other six would survive in the copy alone.
    EXPECT_EQ(readRaw(prefs.filePath()), text);
    EXPECT_EQ(readRaw(dir / "prefs.json.corrupt"), text);
}

}  // namespace
}  // namespace vl::storage

namespace vl::storage {
namespace {

int occurrences(const std::string& text, std::string_view needle) {
    int n = 0;
    // The search goes on one character after the start of the last match, so overlapping matches
    // count too: "aa" is found twice in "aaa".
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// prefs.json replaced by something that is not a small regular file: a FIFO hung start-up, a
// link to /dev/zero ran out of memory at 4 GB. Each is refused unread, the store starts empty
// and says so once, and the thing is moved aside as it is, never written over.
struct RefusedPrefsCase {
    const char* name;
    // Puts the obstacle at the store's own file path before the load.
    std::function<void(const fs::path& file)> plant;
    // Examines the moved obstacle. It must not open a FIFO or follow the link, as either could
    // block or never end. It runs twice, after the load and again after the save.
    std::function<bool(const fs::path& aside)> intact;
    const char* reason;
};

void PrintTo(const RefusedPrefsCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusedPreferences : public testing::TestWithParam<RefusedPrefsCase> {};

TEST_P(RefusedPreferences, StartEmptyKeepTheFileAsideAndSaveAfresh) {
    TempFolder dir;
    PreferenceStore prefs(dir.path());
    GetParam().plant(prefs.filePath());
    log::Capture capture;
    FileResult loaded = prefs.load();
    EXPECT_FALSE(loaded.ok);
    EXPECT_NE(loaded.error.find(prefs.filePath().string()), std::string::npos) << loaded.error;
    EXPECT_NE(loaded.error.find(GetParam().reason), std::string::npos) << loaded.error;
    EXPECT_NE(loaded.error.find("kept as"), std::string::npos) << loaded.error;
    EXPECT_EQ(prefs.size(), 0u);
    // Exactly one error line: the refusal must not be logged once where it is found and again
    // where it is passed on.
    EXPECT_EQ(occurrences(capture.text(), "error: "), 1) << capture.text();
    EXPECT_TRUE(GetParam().intact(dir / "prefs.json.corrupt"));

    prefs.setInt("ChosenLevel", 1);
    ASSERT_TRUE(prefs.save().ok);
    // Checked again because the save has now written a new prefs.json, which must not have gone
    // through to the thing moved aside.
    EXPECT_TRUE(GetParam().intact(dir / "prefs.json.corrupt"));
    PreferenceStore again(dir.path());
    EXPECT_TRUE(again.load().ok);
    EXPECT_EQ(again.getInt("ChosenLevel"), 1);
}

// Valid JSON followed by spaces, which JSON allows at the end, so its size is the only reason to
// refuse it. It lives at namespace scope so that the lambdas below can use it without a capture.
const std::string kOversized =
    "{\"version\": 1, \"values\": {}}" + std::string(PreferenceStore::kMaxFileBytes, ' ');

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedPreferences,
    testing::Values(
        RefusedPrefsCase{"Fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
                         [](const fs::path& a) { return fs::is_fifo(a); }, "FIFO"},
        RefusedPrefsCase{"LinkToDevZero",
                         [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
                         [](const fs::path& a) {
                             // Both calls look at the link itself and not at its target; reading
                             // the content of /dev/zero would never end.
                             return fs::is_symlink(a) && fs::read_symlink(a) == "/dev/zero";
                         },
                         "character device"},
        RefusedPrefsCase{"Oversized", [](const fs::path& f) { writeRaw(f, kOversized); },
                         [](const fs::path& a) { return readRaw(a) == kOversized; },
                         "more than the 1048576 allowed"}),
    [](const testing::TestParamInfo<RefusedPrefsCase>& info) { return info.param.name; });

// A read-only data folder made every frame retry the save and print the same error: 1,500
// lines in 26 s. Saves now back off and the reason is told once, again only when it changes.
TEST(PreferenceSaving, AFailingSaveBacksOffAndIsToldOncePerReason) {
    TempFolder dir;
    // The store's folder is blocked by a file: a real failure, also for root.
    writeRaw(dir / "data", "a file where the folder should be");
    PreferenceStore prefs(dir / "data");
    prefs.setInt("ChosenLevel", 3);

    log::Capture capture;
    // The time is passed in, so half a minute of frames runs without waiting: 1800 calls at steps
    // of 1/60 s.
    for (int f = 0; f < 60 * 30; ++f) {  // 30 s of frames
        WriteResult r = prefs.saveWhenDue(f / 60.0);
        // Calls between two attempts also report the failure with its reason, so a caller cannot
        // mistake waiting for success.
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("data"), std::string::npos) << r.error;
    }
    // Attempts fall at 0, 1, 3, 7 and 15 s, the next being due at 31 s. All five fail for the same
    // reason, so one line is logged.
    EXPECT_EQ(occurrences(capture.text(), "error: "), 1) << capture.text();
    EXPECT_TRUE(capture.contains("tried again")) << capture.text();
    EXPECT_TRUE(prefs.isDirty()) << "the values stay in memory";
    EXPECT_EQ(prefs.getInt("ChosenLevel"), 3);

    // Another reason is told; then saving works again and says so.
    fs::remove(dir / "data");
    // Now the data folder exists, but a folder stands where the file should go: the save fails
    // again, for a different reason.
    fs::create_directories(dir / "data" / PreferenceStore::kFileName);
    // A time far beyond the next planned attempt, so this call really tries. The new reason brings
    // the second error line.
    prefs.saveWhenDue(1000.0);
    EXPECT_EQ(occurrences(capture.text(), "error: "), 2) << capture.text();
    EXPECT_TRUE(capture.contains("it is a folder")) << capture.text();
    fs::remove_all(dir / "data" / PreferenceStore::kFileName);
    // The obstacle is gone, but only half a second has passed since the last failure, so the
    // schedule answers and the disk is not tried.
    EXPECT_FALSE(prefs.saveWhenDue(1000.5).ok) << "still backing off";
    EXPECT_TRUE(prefs.saveWhenDue(2000.0).ok);
    EXPECT_FALSE(prefs.isDirty());
    EXPECT_TRUE(capture.contains("saved to")) << capture.text();
    PreferenceStore again(dir / "data");
    EXPECT_TRUE(again.load().ok);
    EXPECT_EQ(again.getInt("ChosenLevel"), 3);
}

TEST(PreferenceSaving, RetriesComeAtDoublingIntervalsUpToTheCap) {
    TempFolder dir;
    writeRaw(dir / "data", "blocker");
    PreferenceStore prefs(dir / "data");
    prefs.setInt("a", 1);
    log::Capture capture;
    // An attempt is when the store looks at the disk: the folder check fails afresh each time,
    // so count the times saveWhenDue does not answer from its schedule.
    std::vector<double> attempts;
    // Steps of 0.25 are exact in binary, so the sum lands precisely on 1, 3, 7 and so on and can
    // be compared with ==.
    for (double now = 0.0; now < 400.0; now += 0.25) {
        // Has to be worked out before the call, because a failed attempt moves nextSaveAttempt
        // forward. The first pass counts as due since nothing has failed yet.
        const bool due = !prefs.saveIsFailing() || prefs.nextSaveAttempt() <= now;
        prefs.saveWhenDue(now);
        if (due) attempts.push_back(now);
    }
    // The gaps are 1, 2, 4, 8, 16 and 32 s; the next would be 64 but is capped at 60, so from 63
    // on the attempts come every 60 s. The one after 363 would fall at 423, past the end of the
    // loop.
    const std::vector<double> expected = {0, 1, 3, 7, 15, 31, 63, 123, 183, 243, 303, 363};
    EXPECT_EQ(attempts, expected);
}

}  // namespace
}  // namespace vl::storage
