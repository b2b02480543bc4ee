// JSON records on disk: a whole file parsed into a value, and a value written back atomically.
// Every JSON the game reads goes through parseJson, which is strict and bounded: arrays and
// objects may nest at most kMaxJsonDepth deep (deeper values would make copying, comparing or
// writing them recurse until the stack runs out), a member name may appear only once in an
// object, and a number must fit a double. A file that breaks a rule, or is not valid JSON,
// gives a message with the file, line, column and byte of the fault.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/storage/files.h"

namespace vl::storage {

struct JsonReadResult {
    bool ok = false;
    nlohmann::json value;
    std::string error;
    bool notFound = false;  // the file does not exist (ok is false too)
    explicit operator bool() const noexcept { return ok; }
};

enum class JsonLayout {
    Pretty,   // two-space indentation and a final line feed, for files people may open
    Compact,  // no whitespace at all
};

// Far deeper than any file of the game (a level or a controller nests about six deep).
inline constexpr std::size_t kMaxJsonDepth = 64;

// Reads a regular file of at most `maxBytes` bytes (see readFile) and parses it.
JsonReadResult readJsonFile(const std::filesystem::path& path, std::size_t maxBytes);
// Parses text that came from `source` (used in messages only).
JsonReadResult parseJson(std::string_view text, const std::filesystem::path& source);

// Fails without touching the file when the value holds text that is not valid UTF-8.
WriteResult writeJsonFile(const std::filesystem::path& path, const nlohmann::json& value,
                          JsonLayout layout = JsonLayout::Pretty,
                          FailureLog report = FailureLog::Error);

}  // namespace vl::storage
