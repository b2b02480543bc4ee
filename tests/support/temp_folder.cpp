/*
 * Makes a uniquely named directory, whose name mkdtemp writes into the pattern in place, and
 * deletes the whole tree on destruction.
 */
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <fstream>
#include <system_error>

namespace vl::test {

TempFolder::TempFolder(const std::string& tag) {
    std::string pattern = std::filesystem::temp_directory_path() / ("vl_" + tag + "_XXXXXX");
    if (mkdtemp(pattern.data())) path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // path_ stays empty if mkdtemp failed; filesystem errors land in ec instead of being thrown.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

void TempFolder::write(const std::string& file, std::string_view text) const {
    std::ofstream out(path_ / file, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace vl::test
