// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace vl::storage::test {

class TempFolder {
  public:
    TempFolder() {
        // mkdtemp overwrites the six X's in place, so it needs a writable string. If it fails,
        // path_ stays empty.
        std::string pattern = (std::filesystem::temp_directory_path() / "vl_storage_XXXXXX");
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the folder while the other still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace vl::storage::test
