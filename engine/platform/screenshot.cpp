/*
 * Decides where a screenshot goes, what it is called and how its pixels are laid out. The folder
 * search runs from the most specific setting to the plainest fallback, and takes a candidate only
 * if it exists as a directory. Environment access comes in as a function, so the search itself
 * does not depend on the real process environment.
 */
#include "engine/platform/screenshot.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "engine/storage/files.h"

namespace vl {
namespace {

bool isFolder(const std::filesystem::path& p) {
    // The error_code overload reports failure as false instead of throwing, so an unreadable path
    // simply moves the search on.
    std::error_code ec;
    return !p.empty() && std::filesystem::is_directory(p, ec);
}

// The desktop's user-dirs.dirs is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxUserDirsBytes = 64 * 1024;

// The value of XDG_PICTURES_DIR in a user-dirs.dirs file: XDG_PICTURES_DIR="$HOME/Pictures".
std::string fromUserDirs(const std::filesystem::path& file, const std::string& home) {
    // A missing or refused file (a FIFO would block a plain open) just means no folder here.
    storage::ReadResult read = storage::readFile(file, kMaxUserDirsBytes);
    if (!read.ok) return {};
    std::istringstream in(read.bytes);
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=";
    while (std::getline(in, line)) {
        auto start = line.find_first_not_of(" \t");
        // The key must be the first text after any blanks, so a line commented out with # does not
        // match.
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        std::string v = line.substr(start + key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // Dropping the five characters of $HOME keeps the slash: with home /home/u,
        // "$HOME/Pictures" becomes /home/u/Pictures.
        if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
        return v;
    }
    return {};
}

}  // namespace

std::filesystem::path screenshotFolder(const EnvLookup& env,
                                       const std::filesystem::path& dataFolder) {
    std::filesystem::path direct = env("XDG_PICTURES_DIR");
    // Relative values are passed over, since they would depend on the working directory.
    if (direct.is_absolute() && isFolder(direct)) return direct;
    std::string home = env("HOME");
    if (!home.empty()) {
        std::filesystem::path config = env("XDG_CONFIG_HOME");
        if (!config.is_absolute()) config = std::filesystem::path(home) / ".config";
        std::filesystem::path listed = fromUserDirs(config / "user-dirs.dirs", home);
        if (listed.is_absolute() && isFolder(listed)) return listed;
        std::filesystem::path pictures = std::filesystem::path(home) / "Pictures";
        if (isFolder(pictures)) return pictures;
    }
    return dataFolder;
}

std::filesystem::path screenshotFolder(const std::filesystem::path& dataFolder) {
    return screenshotFolder(
        [](const char* name) {
            // getenv returns null for an unset variable, and a std::string must not be built from
            // null; unset and empty therefore look alike to the search.
            const char* v = std::getenv(name);
            return std::string(v ? v : "");
        },
        dataFolder);
}

std::filesystem::path screenshotPath(const std::filesystem::path& folder, std::time_t when) {
    std::tm tm{};
    localtime_r(&when, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string base = std::string("vaultline-") + stamp;
    std::filesystem::path p = folder / (base + ".png");
    std::error_code ec;
    // Shots within the same second share a stamp, so the second gets -2, the third -3.
    for (int n = 2; std::filesystem::exists(p, ec) && n < 1000; ++n)
        p = folder / (base + "-" + std::to_string(n) + ".png");
    return p;
}

void flipRowsOpaque(unsigned char* rgba, int width, int height) {
    if (!rgba || width <= 0 || height <= 0) return;
    // Widened before multiplying, so the byte count is not computed in int.
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    std::vector<unsigned char> tmp(row);
    // Stops at the middle: with height 5, rows 0 and 4 then 1 and 3 swap, and row 2 stays put.
    for (int y = 0; y < height / 2; ++y) {
        unsigned char* a = rgba + row * static_cast<std::size_t>(y);
        unsigned char* b = rgba + row * static_cast<std::size_t>(height - 1 - y);
        std::copy(a, a + row, tmp.data());
        std::copy(b, b + row, a);
        std::copy(tmp.begin(), tmp.end(), b);
    }
    const std::size_t n = row * static_cast<std::size_t>(height);
    // Alpha is the fourth byte of each pixel, at offsets 3, 7, 11 and so on.
    for (std::size_t i = 3; i < n; i += 4) rgba[i] = 255;
}

}  // namespace vl
