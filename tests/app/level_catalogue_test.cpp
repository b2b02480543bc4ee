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
        const game::CatalogueItem& e = game::levelCatalogue()[i];
        EXPECT_EQ(line, std::to_string(e.number) + " " + e.name);
    }
    EXPECT_EQ(i, game::levelCatalogue().size());
}

TEST(LevelCommand, AMistypedCatalogueCommandIsRefusedWithTheUsage) {
    for (const char* arguments : {"level catalog", "level catalogue extra"}) {
        SCOPED_TRACE(arguments);
        const test::GameRun run = test::runWithoutADisplay(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.output.find("\n0 Spawn"), std::string::npos) << run.output;
    }
    const test::GameRun help = test::runWithoutADisplay("level help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("level catalogue\n"), std::string::npos) << help.output;
}

}  // namespace
}  // namespace vl
