#pragma once

#include <string>

namespace Utilities {

// One wide character per char, holding the char's byte value; nothing is decoded.
std::wstring to_tstring(const std::string& text);
// One char per wide character, keeping its low 8 bits.
std::string to_string(const std::wstring& text);
std::string to_string(const std::string& text);

// UTF-8 decoding and encoding of code points up to U+10FFFF. Invalid input gives an
// empty result; nothing throws.
std::wstring from_utf8(const std::string& text);
std::string to_utf8(const std::wstring& text);

} // namespace Utilities
