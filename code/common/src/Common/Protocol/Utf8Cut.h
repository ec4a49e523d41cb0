#pragma once

#include <cstddef>
#include <string>

namespace quilox {

// Byte cuts of UTF-8 text that never split a character, so a cut text still parses
// as a protobuf string.
class Utf8Cut {
public:
    // The longest prefix of at most maxBytes bytes that ends on a character boundary.
    static std::size_t prefixLength(const char* text, std::size_t length, std::size_t maxBytes);
    static std::string prefix(const std::string& text, std::size_t maxBytes);
    // The length without a last character whose bytes are not all there.
    static std::size_t withoutIncompleteTail(const char* text, std::size_t length);
};

}  // namespace quilox
