/*
 * Copies bytes through binary streams, so line endings stay untouched; stream errors are not
 * reported, and an unopenable file reads as empty.
 */
#include "tests/support/raw_file.h"

#include <fstream>
#include <sstream>

namespace vl::test {

void writeRaw(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string readRaw(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace vl::test
