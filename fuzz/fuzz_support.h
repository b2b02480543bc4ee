// What the fuzz targets share: a check that stops the run with the input shown. (Every
// target is linked with quiet_log.cpp, which silences the log.)
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vl::fuzz {

inline void require(bool ok, const char* target, const char* what, std::string_view detail = {}) {
    if (ok) return;
    std::fprintf(stderr, "%s: %s: \"%.*s\"\n", target, what,
                 static_cast<int>(detail.size() > 200 ? 200 : detail.size()),
                 detail.empty() ? "" : detail.data());
    std::abort();
}

// True when every byte is printable ASCII: what a message may carry to a terminal.
inline bool printableAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return false;
    return true;
}

}  // namespace vl::fuzz
