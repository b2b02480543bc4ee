// Text checks shared by the readers of outside input: whether bytes are UTF-8, and a form of
// any bytes that is safe to put into a message shown on a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vl {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// `text` with every byte outside printable ASCII written as \xHH (so control characters and
// terminal escapes cannot act, and non-ASCII is spelt out), cut after `maxBytes` input bytes
// with "..." appended.
std::string printable(std::string_view text, std::size_t maxBytes);

}  // namespace vl
