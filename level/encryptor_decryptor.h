// The scramble of level files: every UTF-16 code unit of the text exclusive-or the key, so
// that scrambling a scrambled text gives back the plain one. The files are UTF-8; the text is
// converted to UTF-16, scrambled and converted back.
//
// The key's high bits put every code unit below U+0400 (everything a level text holds: see
// isLevelTextCharacter) into U+5800..U+5BFF, the middle of the CJK ideographs: no line feed,
// carriage return or other control character, no byte-order mark and no surrogate can come
// out of a level text, so the scrambled line survives the line reader and UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vl::game {

class EncryptorDecryptor {
  public:
    EncryptorDecryptor() = delete;

    // Only its low 16 bits are used. Files made with another key cannot be exchanged.
    static constexpr std::int32_t key = 0x5A3C;

    // The scrambled form of utf8 (and of a scrambled text, the plain one). Bytes that are not
    // UTF-8, and code units that would come out as lone surrogates (possible only for a text
    // that was not made by the game), are turned into U+FFFD; `damaged`, when given, says
    // whether that happened.
    static std::string EncryptDecrypt(std::string_view utf8, bool* damaged = nullptr);
    static std::u16string EncryptDecrypt(std::u16string_view text);
};

// Characters a level text can hold: printable characters below U+0400 (ASCII, Latin, Greek
// and the like: the number text, the separators and the names). Control characters (C0, DEL,
// C1) are not among them.
bool isLevelTextCharacter(char32_t c);

}  // namespace vl::game
