/*
 * Converts between narrow and wide strings in two ways. to_tstring() and to_string() map unit to
 * unit without looking at the encoding, while from_utf8() and to_utf8() decode and encode strictly
 * and give up the whole result at the first invalid unit.
 */
#include "Utilities/TextConversions.h"

#include <cstdint>

namespace Utilities {

std::wstring to_tstring(const std::string& text)
{
    std::wstring wide;
    wide.reserve(text.size());
    // Without the unsigned step a negative char would be sign-extended; byte 0xE9 must become
    // 0xE9, not 0xFFFFFFE9.
    for (char c : text)
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

std::string to_string(const std::wstring& text)
{
    std::string narrow;
    narrow.reserve(text.size());
    for (wchar_t c : text)
        narrow.push_back(static_cast<char>(static_cast<uint32_t>(c) & 0xFF));
    return narrow;
}

std::string to_string(const std::string& text) { return text; }

static bool isSurrogate(uint32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

// An empty result stands for both empty and invalid input, so a caller who must tell them apart
// has to check whether text was empty.
std::wstring from_utf8(const std::string& text)
{
    std::wstring wide;
    wide.reserve(text.size());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const auto lead = static_cast<unsigned char>(text[i]);
        uint32_t cp;
        std::size_t extra;
        // The smallest code point that needs this length; it rejects overlong forms such as C0 80,
        // which decodes to 0, below 0x80.
        uint32_t minimum;
        if (lead < 0x80) {
            cp = lead;
            extra = 0;
            minimum = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F;
            extra = 1;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F;
            extra = 2;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07;
            extra = 3;
            minimum = 0x10000;
        } else {
            return std::wstring();
        }
        // i is below n here, so the subtraction cannot wrap, and a sequence cut off by the end of
        // the text is refused before its bytes are read.
        if (extra > n - i - 1)
            return std::wstring();
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::wstring();
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (next & 0x3F);
        }
        if (cp < minimum || cp > 0x10FFFF || isSurrogate(cp))
            return std::wstring();
        wide.push_back(static_cast<wchar_t>(cp));
        i += extra + 1;
    }
    return wide;
}

std::string to_utf8(const std::wstring& text)
{
    std::string narrow;
    narrow.reserve(text.size());
    for (wchar_t c : text) {
        const auto cp = static_cast<uint32_t>(c);
        // A negative wchar_t turns into a large unsigned value and is refused by the same range
        // check.
        if (cp > 0x10FFFF || isSurrogate(cp))
            return std::string();
        if (cp < 0x80) {
            narrow.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            narrow.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            narrow.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits, so 0x20AC becomes E2 82 AC.
            narrow.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            narrow.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            narrow.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            narrow.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            narrow.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            narrow.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            narrow.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return narrow;
}

} // namespace Utilities
