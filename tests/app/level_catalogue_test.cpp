// "vaultline level catalogue" lists the catalogue for level makers: one entry a line, number
// first, in the catalogue's order; a wrong level command says how to use it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "scenes/level_catalogue.h"
#include "tests/app/game_run.h"

namespace vl {
namespace {

TEST(LevelCommand, CatalogueListsEveryNumberWithItsName) {
    const test::GameRun run = test::runWithoutADisplay("level catalogue");
    ASSERT_EQ(run.status, 0) << run.output;
    std::istringstream lines(run.output);
    std::string line;
    std::size_t i = 0;
    for (; std::getline(lines, line); ++i) {
        ASSERT_LT(i, game::levelCatalogue().size()) << "extra line: " << line;
        const game::CatalogueEntry& e = game::levelCatalogue()[i];
        EXPECT_EQ(line, std::to_string(e.number) + " " + e.name);
    }
    EXPECT_EQ(i, game::levelCatalogue().size());
}

TEST(LevelCommand, UnknownLevelCommandShowsUsage) {
    const test::GameRun run = test::runWithoutADisplay("level catalog");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("usage: vaultline level"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace vl
