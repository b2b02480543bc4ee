// Where F12 screenshots go and what they are called.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

namespace vl {

// Reads an environment variable; empty when unset.
using EnvLookup = std::function<std::string(const char* name)>;

// The user's pictures folder: $XDG_PICTURES_DIR, else the XDG_PICTURES_DIR line of
// $XDG_CONFIG_HOME/user-dirs.dirs (or ~/.config/user-dirs.dirs), else ~/Pictures. Only a
// folder that exists counts; with none, the data folder is used.
std::filesystem::path screenshotFolder(const EnvLookup& env,
                                       const std::filesystem::path& dataFolder);
// Same, from the process environment.
std::filesystem::path screenshotFolder(const std::filesystem::path& dataFolder);

// "vaultline-20240131-154501.png" in folder; "-2", "-3" ... are added while the name is taken.
std::filesystem::path screenshotPath(const std::filesystem::path& folder, std::time_t when);

// Rows of an RGBA image read bottom row first (as OpenGL reads them) turned top row first,
// alpha set to 255.
void flipRowsOpaque(unsigned char* rgba, int width, int height);

}  // namespace vl
