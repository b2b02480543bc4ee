/*
 * Tries the candidate folders in order and returns the first that fits, with a relative path as
 * the last resort.
 */
#include "engine/runtime/asset_paths.h"

#include <cstdlib>
#include <system_error>

namespace vl {

std::filesystem::path assetFolder() {
    std::error_code ec;
    if (const char* env = std::getenv("VAULTLINE_ASSETS"); env && *env) return env;
    std::filesystem::path built = VL_SOURCE_ASSET_DIR;
    if (std::filesystem::is_directory(built, ec)) return built;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // Climbs towards the root: /a/b/game tries /a/b/assets, then /a/assets, and stops before
        // the root itself.
        for (auto dir = exe.parent_path(); !dir.empty() && dir != dir.root_path();
             dir = dir.parent_path())
            if (std::filesystem::is_directory(dir / "assets", ec)) return dir / "assets";
    }
    return "assets";
}

}  // namespace vl
