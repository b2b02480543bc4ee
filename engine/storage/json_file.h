// JSON records on disk: a whole file parsed into a value, and a value written back atomically.
// A file that is not valid JSON gives a message with the file, line, column and byte of the fault.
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

JsonReadResult readJsonFile(const std::filesystem::path& path);
// Parses text that came from `source` (used in messages only).
JsonReadResult parseJson(std::string_view text, const std::filesystem::path& source);

// Fails without touching the file when the value holds text that is not valid UTF-8.
WriteResult writeJsonFile(const std::filesystem::path& path, const nlohmann::json& value,
                          JsonLayout layout = JsonLayout::Pretty);

}  // namespace vl::storage
