// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vl::test {

class TempFolder {
  public:
    // `tag` goes into the folder name so a leftover folder says which test made it.
    explicit TempFolder(const std::string& tag = "test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }
    // Writes `text` to `file` inside the folder, replacing what was there.
    void write(const std::string& file, std::string_view text) const;

  private:
    std::filesystem::path path_;
};

}  // namespace vl::test
