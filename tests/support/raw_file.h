// Byte-exact reads and writes that bypass the code under test, for preparing and checking files.
#pragma once

#include <filesystem>
#include <string>

namespace vl::test {

// Replaces `path` with `bytes` (no temporary file, no checks: tests use it to plant files).
void writeRaw(const std::filesystem::path& path, const std::string& bytes);
// The whole file, or "" when it cannot be opened.
std::string readRaw(const std::filesystem::path& path);

}  // namespace vl::test
