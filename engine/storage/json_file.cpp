// JSON records on disk, built on the atomic file replace of files.h.
#include "engine/storage/json_file.h"

#include "engine/base/log.h"

namespace vl::storage {
namespace {

std::string inQuotes(const std::filesystem::path& path) {
    std::string out;
    out += '"';
    out += path.native();
    out += '"';
    return out;
}

// Line and column (both from 1) of the byte at `offset`.
void lineAndColumn(std::string_view text, size_t offset, size_t& line, size_t& column) {
    line = 1;
    column = 1;
    offset = std::min(offset, text.size());
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
}

}  // namespace

JsonReadResult parseJson(std::string_view text, const std::filesystem::path& source) {
    JsonReadResult result;
    try {
        result.value = nlohmann::json::parse(text.begin(), text.end());
        result.ok = true;
    } catch (const nlohmann::json::parse_error& e) {
        // The library counts the byte it stopped at from 1; we report where that byte is.
        size_t offset = e.byte > 0 ? e.byte - 1 : 0;
        size_t line = 0;
        size_t column = 0;
        lineAndColumn(text, offset, line, column);
        std::string reason = e.what();
        if (auto colon = reason.find(": "); colon != std::string::npos)
            reason = reason.substr(colon + 2);
        result.error = inQuotes(source) + " is not valid JSON: line " + std::to_string(line) +
                       ", column " + std::to_string(column) + " (byte " + std::to_string(offset) +
                       "): " + reason;
        result.value = nullptr;
    } catch (const std::exception& e) {
        result.error = "cannot parse " + inQuotes(source) + ": " + e.what();
        result.value = nullptr;
    }
    return result;
}

JsonReadResult readJsonFile(const std::filesystem::path& path) {
    ReadResult file = readFile(path);
    if (!file.ok) {
        JsonReadResult result;
        result.error = std::move(file.error);
        result.notFound = file.notFound;
        return result;
    }
    return parseJson(file.bytes, path);
}

WriteResult writeJsonFile(const std::filesystem::path& path, const nlohmann::json& value,
                          JsonLayout layout) {
    std::string text;
    try {
        // Strict UTF-8: a value that cannot be written faithfully is refused, never mangled.
        text = layout == JsonLayout::Pretty ? value.dump(2) + "\n" : value.dump();
    } catch (const std::exception& e) {
        std::string message = "cannot write " + inQuotes(path) + ": " + e.what();
        log::error(message);
        return WriteResult{false, std::move(message)};
    }
    return writeFileAtomic(path, text);
}

}  // namespace vl::storage
