// The JSON report of a run: frame count, clocks, the scene, every scene object with its
// world pose and the fields of components that report them, the preference store, and a
// hash of that state so that a replay can be checked against the run it replays.
#pragma once

#include <cstdint>
#include <filesystem>

#include <nlohmann/json.hpp>

namespace vl {

class Engine;

nlohmann::json buildReport(Engine& engine);
// FNV-1a over the report's objects and preferences, with positions rounded to 0.1 mm.
std::uint64_t stateHash(const nlohmann::json& report);
// Writes the report atomically; false (and a logged reason) on failure.
bool writeReport(const nlohmann::json& report, const std::filesystem::path& file);

}  // namespace vl
