/*
 * Scrambles level text, or restores it, in one pass over the UTF-8 bytes, doing the UTF-16 step
 * along the way. The main loop handles common characters in place; the rest go through
 * nextCodePoint, which decodes, then emit, which joins surrogate halves, then put, which encodes.
 * A waiting high surrogate is the state that links one character to the next, so a path that
 * bypasses emit must first see that none waits. Damaged input does not stop the loop: it yields
 * U+FFFD and sets a flag.
 */
#include "level/encryptor_decryptor.h"

namespace vl::game {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Reads one code point at text[i] and moves i past it; a malformed sequence reads as one
// replacement character for its first byte.
char32_t nextCodePoint(std::string_view text, std::size_t& i, bool& bad) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int length = 0;
    char32_t c = 0;
    // Smallest value this length may encode; it catches overlong forms such as C0 80, which would
    // decode to 0.
    char32_t minimum = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        c = b0 & 0x1F;
        minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        c = b0 & 0x0F;
        minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        c = b0 & 0x07;
        minimum = 0x10000;
    } else {
        ++i;
        bad = true;
        return kReplacement;
    }
    // A sequence cut off by the end of the text uses up just its first byte; its leftover
    // continuation bytes then fail the lead-byte tests and give one replacement apiece.
    if (i + static_cast<std::size_t>(length) > text.size()) {
        ++i;
        bad = true;
        return kReplacement;
    }
    for (int k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            bad = true;
            return kReplacement;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Besides overlong forms, this refuses lead bytes F5 to F7, whose values pass 0x10FFFF, and
    // surrogates spelled out in UTF-8, which no well-formed text holds.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        bad = true;
        return kReplacement;
    }
    i += static_cast<std::size_t>(length);
    return c;
}

constexpr char16_t kKey = static_cast<char16_t>(EncryptorDecryptor::key & 0xFFFF);

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

// Works unit by unit with no check for surrogates, so the result can hold lone ones; in exchange,
// a second call gives back any input exactly.
std::u16string EncryptorDecryptor::EncryptDecrypt(std::u16string_view text) {
    std::u16string out(text.size(), u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char16_t>(text[i] ^ kKey);
    return out;
}

std::string EncryptorDecryptor::EncryptDecrypt(std::string_view utf8, bool* damaged) {
    bool bad = false;
    // The output grows as it fills: a scrambled text is a third of the size of its plain
    // text, and three times the size the other way.
    std::string out(utf8.size() + 64, '\0');
    char* w = out.data();
    char* end = out.data() + out.size();
    auto put = [&](char32_t c) {
        // Four bytes is the longest form written below. Growth may move the buffer, so both
        // pointers are rebuilt from the offset; one doubling is enough, as the buffer starts with
        // at least 64 bytes.
        if (end - w < 4) {
            const std::size_t used = static_cast<std::size_t>(w - out.data());
            out.resize(out.size() * 2);
            w = out.data() + used;
            end = out.data() + out.size();
        }
        if (c < 0x80) {
            *w++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *w++ = static_cast<char>(0xC0 | (c >> 6));
            *w++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *w++ = static_cast<char>(0xE0 | (c >> 12));
            *w++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *w++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *w++ = static_cast<char>(0xF0 | (c >> 18));
            *w++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *w++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *w++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    // Scrambled code units in flight: a high surrogate waits for its low half.
    char16_t pendingHigh = 0;
    auto emit = [&](char16_t u) {
        if (pendingHigh) {
            if (isLowSurrogate(u)) {
                // For example, D83D then DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                put(0x10000 + ((static_cast<char32_t>(pendingHigh) - 0xD800) << 10) +
                    (static_cast<char32_t>(u) - 0xDC00));
                pendingHigh = 0;
                return;
            }
            // The waiting half found no partner. It becomes U+FFFD, and u is then treated afresh,
            // since it may itself be a high surrogate.
            put(kReplacement);
            bad = true;
            pendingHigh = 0;
        }
        if (isHighSurrogate(u)) {
            pendingHigh = u;
        } else if (isLowSurrogate(u)) {
            put(kReplacement);
            bad = true;
        } else {
            put(u);
        }
    };
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (!pendingHigh) {
            // The two common cases, each one code unit that is never a surrogate either way:
            // a plain ASCII character (0x00..0x7F ^ key stays in 0x5A00..0x5A7F), and the
            // three-byte form of a scrambled one.
            if (b < 0x80) {
                put(static_cast<char16_t>(b ^ kKey));
                ++i;
                continue;
            }
            if ((b & 0xF0) == 0xE0 && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 &&
                (p[i + 2] & 0xC0) == 0x80) {
                const char32_t c = (static_cast<char32_t>(b & 0x0F) << 12) |
                                   (static_cast<char32_t>(p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
                const auto x = static_cast<char16_t>(c ^ kKey);
                // With this key, x is a surrogate just when c lies in U+8000 to U+87FF. Those,
                // overlong forms and encoded surrogates fall through to the full path, which pairs
                // or replaces them.
                if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF) && (x < 0xD800 || x > 0xDFFF)) {
                    put(x);
                    i += 3;
                    continue;
                }
            }
        }
        bool malformed = false;
        const char32_t c = nextCodePoint(utf8, i, malformed);
        if (malformed) {
            // The waiting half came earlier in the text, so its replacement is written before the
            // one for the bad byte.
            if (pendingHigh) put(kReplacement);
            pendingHigh = 0;
            put(kReplacement);
            bad = true;
        } else if (c < 0x10000) {
            emit(static_cast<char16_t>(static_cast<char16_t>(c) ^ kKey));
        } else {
            // A code point above U+FFFF is scrambled as its two surrogates: U+1F600 splits into
            // D83D and DE00, which become U+8201 and U+843C. Scrambling those two gives the pair
            // back for emit to join.
            const char32_t v = c - 0x10000;
            emit(static_cast<char16_t>((0xD800 + (v >> 10)) ^ kKey));
            emit(static_cast<char16_t>((0xDC00 + (v & 0x3FF)) ^ kKey));
        }
    }
    if (pendingHigh) {
        put(kReplacement);
        bad = true;
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
    if (damaged) *damaged = bad;
    return out;
}

bool isLevelTextCharacter(char32_t c) {
    if (c < 0x20 || c == 0x7F) return false;
    if (c >= 0x80 && c <= 0x9F) return false;
    return c < 0x400;
}

}  // namespace vl::game
