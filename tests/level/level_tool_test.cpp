// `vaultline level decode / encode / check` on files of the small test catalogue.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "level/encryptor_decryptor.h"
#include "level/level_tool.h"
#include "tests/level/small_catalogue.h"
#include "tests/support/engine_fixture.h"

namespace vl::test {
namespace {

// Runs the level command line tool inside the test process, with string streams in place of the
// standard ones and level files in a temporary folder. The tests call run() with the arguments a
// user would type and then compare the exit status and the text in out and err. LevelChecks builds
// on the same fixture and feeds a table of level texts to the check command. run() empties both
// streams first, so they hold the output of the latest call.
class LevelTool : public EngineFixture {
  protected:
    // The base class goes first, because the catalogue is registered in the engine it sets up.
    void SetUp() override {
        EngineFixture::SetUp();
        registerSmallCatalogue(engine());
    }
    // Returns the tool's exit status. The input stream and the context are local, so they last
    // just for this one call.
    int run(std::vector<std::string> args, const std::string& input = {}) {
        std::istringstream in(input);
        out.str({});
        err.str({});
        game::LevelToolContext c;
        c.in = &in;
        c.out = &out;
        c.err = &err;
        c.scene = [this] { return &scene(); };
        return game::runLevelTool(args, c);
    }
    // Stores a plain level text in the encoded form that the tool reads, with a line end as encode
    // writes it, and returns the full path for use as an argument.
    std::string file(const std::string& name, const std::string& plain) {
        folder_.write(name, game::EncryptorDecryptor::EncryptDecrypt(plain) + "\n");
        return (folder_ / name).string();
    }
    std::ostringstream out, err;
};

TEST_F(LevelTool, EncodeThenDecodeGivesTheTextBack) {
    const std::string plain = "12,1.5,0,-3,0,90,0,1,1,1,=1.1.0.1.0.0.#Tower#!Crew!??";
    const std::string vr = (folder_ / "t.vr").string();
    // The input ends in a line break here and has none in the later encode call. Both are
    // accepted, and the decoded text comes back with exactly one.
    ASSERT_EQ(run({"encode", "--out", vr}, plain + "\n"), 0) << err.str();
    EXPECT_NE(err.str().find("t.vr"), std::string::npos) << "it says where it wrote";
    ASSERT_EQ(run({"decode", vr}), 0) << err.str();
    EXPECT_EQ(out.str(), plain + "\n");
    // Without --out the file goes to standard output.
    ASSERT_EQ(run({"encode"}, plain), 0);
    // Standard output gets the same encoding that file() uses to prepare its test files.
    EXPECT_EQ(out.str(), game::EncryptorDecryptor::EncryptDecrypt(plain) + "\n");
    // Two lines are no level text.
    EXPECT_NE(run({"encode"}, "=1.\n0.0.0.0.0.#a#!b!??"), 0);
}

// A level text in plain form and the parts of messages that check must print for it.
struct CheckCase {
    const char* name;
    const char* plain;
    std::vector<const char*> problems;  // each must be reported; none: the file is fine
    friend void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }
};

class LevelChecks : public LevelTool, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(LevelChecks, EveryProblemIsReportedWithTheFileName) {
    const CheckCase& c = GetParam();
    const std::string path = file("level.vr", c.plain);
    const int status = run({"check", path});
    // The status and the list must agree in both directions: a case without problems has to
    // succeed, and a case with problems has to fail.
    EXPECT_EQ(status != 0, !c.problems.empty()) << out.str() << err.str();
    for (const char* p : c.problems) EXPECT_NE(out.str().find(p), std::string::npos) << p << "\n" << out.str();
    // rfind with position 0 matches at the very start, so the output must begin with the file's
    // path.
    EXPECT_EQ(out.str().rfind(path, 0), 0u) << out.str();
}

// A record has ten values separated by commas, starting with the catalogue number and position x.
// EverythingWrong has four: number 77, one with "x" as its position, and two finish lines.
// PartialRecord has two whole records and two values left over, "5,5". The mode marker follows the
// "=": 1 for a run level, 2 for combat, and "1.2" gives both, which is refused.
const CheckCase kChecks[] = {
    {"GoodRunLevel", "1,0,1,0,0,0,0,1,1,1,13,0,1,9,0,0,0,4,2,1,=1.0.0.0.0.0.#R#!C!??", {}},
    {"GoodCombatLevel", "1,0,1,0,0,0,0,1,1,1,40,0,0,9,0,0,0,1,1,1,=2.0.0.0.0.0.#R#!C!??", {}},
    {"EverythingWrong",
     "77,0,1,0,0,0,0,1,1,1,12,x,1,0,0,0,0,1,1,1,13,0,1,9,0,0,0,4,2,1,13,0,1,9,0,0,0,4,2,1,"
     "=1.0.0.0.0.0.#R#!C!??",
     {"catalogue number 77 is not in the catalogue", "position x \"x\" does not read",
      "exactly one finish line; it has 2", "no spawn point"}},
    {"RunLevelWithoutFinish", "1,0,1,0,0,0,0,1,1,1,=1.0.0.0.0.0.#R#!C!??",
     {"exactly one finish line; it has 0"}},
    {"CombatLevelWithFinishAndNoRobot",
     "1,0,1,0,0,0,0,1,1,1,13,0,1,9,0,0,0,4,2,1,=2.0.0.0.0.0.#R#!C!??",
     {"a combat level has no finish line", "a combat level needs a robot"}},
    {"BothModeMarkers", "1,0,1,0,0,0,0,1,1,1,13,0,1,9,0,0,0,4,2,1,=1.2.0.0.0.0.0.#R#!C!??",
     {"one mode marker"}},
    {"NoSeparator", "1,0,1,0,0,0,0,1,1,1,", {"not a level text"}},
    {"PartialRecord", "1,0,1,0,0,0,0,1,1,1,13,0,1,9,0,0,0,4,2,1,5,5,=1.0.0.0.0.0.#R#!C!??",
     {"not a whole record"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, LevelChecks, ::testing::ValuesIn(kChecks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LevelTool, AFileThatCannotBeReadIsNamedAndUnknownCommandsShowTheTable) {
    // none.vr is never written, so opening it has to fail and the message must name it.
    EXPECT_NE(run({"check", (folder_ / "none.vr").string()}), 0);
    EXPECT_NE(err.str().find("none.vr"), std::string::npos) << err.str();
    // An unknown command has its own status, 2, and lists the three real commands on the error
    // stream.
    EXPECT_EQ(run({"frobnicate"}), 2);
    for (const char* command : {"decode", "encode", "check"})
        EXPECT_NE(err.str().find(std::string("level ") + command), std::string::npos) << err.str();
}

}  // namespace
}  // namespace vl::test
