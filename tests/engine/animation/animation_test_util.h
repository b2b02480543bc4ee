// Helpers for the animation tests: definitions written inline as JSON, and the shared throw-away
// folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "engine/animation/controller_loader.h"
#include "tests/support/temp_folder.h"

namespace vl::test {

// A finalised definition from JSON text; a test fails when the text has problems.
inline std::shared_ptr<const ControllerDefinition> controllerFromJson(
    std::string_view text, std::string_view name = "test") {
    ControllerLoadResult r = parseControllerDefinition(text, name, std::string(name) + ".json");
    std::string all;
    for (const auto& e : r.errors) all += e + "\n";
    EXPECT_TRUE(r.ok()) << all;
    return r.definition;
}

}  // namespace vl::test
