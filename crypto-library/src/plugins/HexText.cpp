/*
 * Decodes hexadecimal text: HexToBinary converts leading digit pairs until one is bad or
 * incomplete, and exactHex checks the length and the digits before it lets HexToBinary write.
 */
#include "plugins/HexText.h"

#include <cstring>

#include "CryptoLibrary.h"

namespace {

int digitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

namespace crlib {

bool exactHex(const char* text, unsigned char* out, size_t size) {
    // The scan goes one past the expected length so that longer text shows: for size 16 it stops
    // at 33, which is not 32.
    if (text == nullptr || out == nullptr || strnlen(text, 2 * size + 1) != 2 * size) {
        return false;
    }
    for (size_t i = 0; i < 2 * size; ++i) {
        if (digitValue(text[i]) < 0) {
            return false;
        }
    }
    return static_cast<size_t>(HexToBinary(text, out)) == size;
}

}  // namespace crlib

extern "C" {

int32_t HexToBinary(const char* hex, unsigned char* out) {
    if (hex == nullptr || out == nullptr) {
        return 0;
    }
    int32_t written = 0;
    // A lone last digit is dropped: "4af" writes 0x4a and returns 1.
    for (size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2) {
        const int high = digitValue(hex[i]);
        const int low = digitValue(hex[i + 1]);
        if (high < 0 || low < 0) {
            break;
        }
        out[written++] = static_cast<unsigned char>(high << 4 | low);
    }
    return written;
}

}  // extern "C"
