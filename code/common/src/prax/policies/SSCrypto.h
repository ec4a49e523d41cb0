#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Password-based encryption of the policy store: zelk2fast-CBC under MD5(password) twice,
// a password check, and a CRC over the plaintext body.
//
//   0   8  magic                    16  16 check block: CRC, padding count, zeros
//   8   2  format number            32   n body
//   10  2  key hash bytes 0..1
//   12  4  total size
// Check block and body are one CBC stream under a zero IV; numbers are little-endian.
class SSCrypto {
public:
    static constexpr std::size_t passwordLimit = 200;
    static constexpr std::size_t headerSize = 32;
    static constexpr std::size_t magicSize = 8;

    // Throws std::invalid_argument for a password over 200 bytes.
    explicit SSCrypto(const std::string& password);
    ~SSCrypto();
    SSCrypto(const SSCrypto&) = delete;
    SSCrypto& operator=(const SSCrypto&) = delete;

    // out: the whole file image but the format number and size fields, which the caller sets.
    bool encrypt(const std::uint8_t* plain, std::size_t length, std::vector<std::uint8_t>& out,
                 const char* magic);
    // out: the plaintext body without its padding. On false, lastError() tells why.
    bool decrypt(const std::uint8_t* file, std::size_t length, std::vector<std::uint8_t>& out,
                 const char* magic);
    const std::string& lastError() const { return lastError_; }

    // The store's CRC: reflected CRC-32 (0xEDB88320), register from 0xFFFFFFFF, no final inversion.
    static std::uint32_t crc(const std::uint8_t* data, std::size_t length);

private:
    bool deriveKey();
    bool runCipher(bool encrypt, const std::uint8_t* input, std::size_t length, std::uint8_t* output);
    bool fail(const std::string& text);

    std::string password_;
    std::uint8_t key_[32] = {};
    std::uint8_t keyHash_[16] = {};
    std::string lastError_;
};
