// Helpers for the animation tests: definitions written inline as JSON, and a throw-away folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "engine/animation/controller_loader.h"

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

class TempFolder {
  public:
    TempFolder() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("vl-animation-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& file, std::string_view text) const {
        std::ofstream out(path_ / file, std::ios::binary | std::ios::trunc);
        out << text;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace vl::test
