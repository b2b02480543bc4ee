// Text checks shared by the readers of outside input.
#include "engine/base/text.h"

#include <cstdint>
#include <cstdio>

namespace vl {

// Decodes each sequence to its code point, because well-formed lead and continuation bytes alone
// do not rule out overlong forms or surrogates.
bool isValidUtf8(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        std::uint32_t point = 0;
        std::uint32_t smallest = 0;
        if ((c & 0xE0) == 0xC0) {
            // The lead byte 0xC3 leaves 3, and a following 0xA9 makes it (3 << 6) | 0x29 = 0xE9.
            length = 2, point = c & 0x1F, smallest = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, point = c & 0x0F, smallest = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, point = c & 0x07, smallest = 0x10000;
        } else {
            return false;
        }
        if (i + length > n) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        // The bytes 0xC0 0x80 decode to 0, below the smallest value of 0x80 for two bytes, and are
        // refused as overlong.
        if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// maxBytes limits the input, not the result: an escaped byte takes four characters, and a cut adds
// three dots.
std::string printable(std::string_view text, std::size_t maxBytes) {
    std::string out;
    const bool cut = text.size() > maxBytes;
    if (cut) text = text.substr(0, maxBytes);
    out.reserve(text.size() + 8);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Works on bytes, so each byte of a non-ASCII character is escaped separately. A backslash
        // passes unchanged, so the result cannot always be turned back.
        if (byte < 0x20 || byte >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    if (cut) out += "...";
    return out;
}

}  // namespace vl
