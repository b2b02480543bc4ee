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
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        bad = true;
        return kReplacement;
    }
    i += static_cast<std::size_t>(length);
    return c;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

constexpr char16_t kKey = static_cast<char16_t>(EncryptorDecryptor::key & 0xFFFF);

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::u16string EncryptorDecryptor::EncryptDecrypt(std::u16string_view text) {
    std::u16string out(text.size(), u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char16_t>(text[i] ^ kKey);
    return out;
}

std::string EncryptorDecryptor::EncryptDecrypt(std::string_view utf8, bool* damaged) {
    bool bad = false;
    std::string out;
    out.reserve(utf8.size() * 3);
    // Scrambled code units in flight: a high surrogate waits for its low half.
    char16_t pendingHigh = 0;
    auto emit = [&](char16_t u) {
        if (pendingHigh) {
            if (isLowSurrogate(u)) {
                appendUtf8(out, 0x10000 + ((static_cast<char32_t>(pendingHigh) - 0xD800) << 10) +
                                    (static_cast<char32_t>(u) - 0xDC00));
                pendingHigh = 0;
                return;
            }
            appendUtf8(out, kReplacement);
            bad = true;
            pendingHigh = 0;
        }
        if (isHighSurrogate(u)) {
            pendingHigh = u;
        } else if (isLowSurrogate(u)) {
            appendUtf8(out, kReplacement);
            bad = true;
        } else {
            appendUtf8(out, u);
        }
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80 && !pendingHigh) {
            // The common case: one byte, one code unit, never a surrogate after the key
            // (0x00..0x7F ^ key stays in 0x5A00..0x5A7F).
            appendUtf8(out, static_cast<char16_t>(b ^ kKey));
            ++i;
            continue;
        }
        bool malformed = false;
        const char32_t c = nextCodePoint(utf8, i, malformed);
        if (malformed) {
            if (pendingHigh) appendUtf8(out, kReplacement);
            pendingHigh = 0;
            appendUtf8(out, kReplacement);
            bad = true;
        } else if (c < 0x10000) {
            emit(static_cast<char16_t>(static_cast<char16_t>(c) ^ kKey));
        } else {
            const char32_t v = c - 0x10000;
            emit(static_cast<char16_t>((0xD800 + (v >> 10)) ^ kKey));
            emit(static_cast<char16_t>((0xDC00 + (v & 0x3FF)) ^ kKey));
        }
    }
    if (pendingHigh) {
        appendUtf8(out, kReplacement);
        bad = true;
    }
    if (damaged) *damaged = bad;
    return out;
}

bool isLevelTextCharacter(char32_t c) {
    if (c < 0x20 || c == 0x7F) return false;
    if (c >= 0x80 && c <= 0x9F) return false;
    return c < 0x400;
}

}  // namespace vl::game
