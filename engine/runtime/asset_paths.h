// Where the game's data files (levels, animation controllers) are found.
#pragma once

#include <filesystem>

namespace vl {

// $VAULTLINE_ASSETS when set; else the assets folder of the source tree this binary was
// built from; else "assets" beside the executable's folder.
std::filesystem::path assetFolder();

}  // namespace vl
