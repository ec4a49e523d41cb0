// The frozen known answers of the Zelk ciphers and small helpers shared by the tests.
#ifndef ZELK_TEST_VECTORS_H
#define ZELK_TEST_VECTORS_H

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace zelktest {

using Bytes = std::vector<uint8_t>;

struct KnownAnswer {
    int line;
    std::string cipher;  // "zelk2" or "zelk128"
    std::string mode;    // "ECB" or "CBC"
    Bytes key;
    Bytes iv;  // empty for ECB
    Bytes plain;
    Bytes cipherText;
};

// Reads the vectors file named by ZELK_VECTORS_FILE; an unreadable or malformed file throws.
std::vector<KnownAnswer> loadKnownAnswers();

Bytes fromHex(const std::string& hex);
std::string toHex(const Bytes& bytes);
Bytes randomBytes(std::mt19937& rng, std::size_t count);

using BlockFunction = std::function<void(const uint8_t* in, uint8_t* out)>;

// ECB or CBC (with iv) over whole blocks with a single-block function.
Bytes encryptBlocks(const BlockFunction& encrypt, const std::string& mode, const Bytes& iv,
                    const Bytes& data);
Bytes decryptBlocks(const BlockFunction& decrypt, const std::string& mode, const Bytes& iv,
                    const Bytes& data);

}  // namespace zelktest

#endif  // ZELK_TEST_VECTORS_H
