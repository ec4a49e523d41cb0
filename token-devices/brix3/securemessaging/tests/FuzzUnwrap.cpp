// Unwrapping of protected answers and the authentication-answer check on arbitrary bytes.
#include "securemessaging/Brix3Cipher.h"
#include "securemessaging/Brix3SecureMessaging.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    static const std::uint8_t kAlgorithms[] = {0x24, 0x34, 0x35, 0x36, 0x44};
    // The first input byte picks the algorithm and the rest is the answer, so one corpus reaches
    // both the 8-byte and the 16-byte block paths.
    const std::uint8_t algorithm = kAlgorithms[data[0] % sizeof kAlgorithms];
    const unsigned char key[32] = {7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    std::vector<unsigned char> response(data + 1, data + size);
    std::size_t length = response.size();
    // A successful unwrap loses at least 11 bytes: CRC, counter, marker and the outer status word.
    // A 18-byte answer can therefore yield 7 at most, and more is a trap.
    if (Brix3::unwrapWithKey(algorithm, key, response.data(), &length) == 0 && length + 11 > response.size()) {
        __builtin_trap();
    }
    // One selector byte plus the 64 bytes the decryption reads.
    if (size >= 1 + 64) {
        unsigned char plain[64];
        if (Brix3::cbcZeroIv(algorithm, key, data + 1, 64, plain, false) == 0) {
            Brix3::authenticationAnswerMatches(plain, data + 1, data + 9);
        }
    }
    return 0;
}
