#include "Protocol/Utf8Cut.h"

namespace quilox {
namespace {

bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

// Bytes of the character a lead byte opens; 1 for anything that is not a lead byte.
std::size_t sequenceLength(char c) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0xF0u && b <= 0xF7u) {
        return 4;
    }
    if (b >= 0xE0u) {
        return b <= 0xEFu ? 3 : 1;
    }
    if (b >= 0xC0u) {
        return 2;
    }
    return 1;
}

}  // namespace

std::size_t Utf8Cut::withoutIncompleteTail(const char* text, std::size_t length) {
    // Walk back over at most three continuation bytes to the last lead byte.
    std::size_t lead = length;
    for (std::size_t back = 0; back < 4 && lead > 0; ++back) {
        --lead;
        if (!isContinuation(text[lead])) {
            return lead + sequenceLength(text[lead]) > length ? lead : length;
        }
    }
    return length;
}

std::size_t Utf8Cut::prefixLength(const char* text, std::size_t length, std::size_t maxBytes) {
    if (length <= maxBytes) {
        return length;
    }
    return withoutIncompleteTail(text, maxBytes);
}

std::string Utf8Cut::prefix(const std::string& text, std::size_t maxBytes) {
    return text.substr(0, prefixLength(text.data(), text.size(), maxBytes));
}

}  // namespace quilox
