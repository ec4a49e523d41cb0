#include "policies/SSCrypto.h"

#include <CryptoLibrary.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

constexpr std::size_t blockSize = 16;

std::array<std::uint32_t, 256> crcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        }
        table[i] = value;
    }
    return table;
}

bool md5(const void* data, std::size_t length, std::uint8_t (&digest)[16]) {
    unsigned int size = 0;
    return EVP_Digest(data, length, digest, &size, EVP_md5(), nullptr) == 1 && size == 16;
}

void writeLe32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t readLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct HandleCloser {
    void operator()(CryptoState* handle) const { CryptoClose(handle); }
};

int32_t setInt(CryptoState* handle, int32_t command, int32_t value) {
    int32_t length = sizeof value;
    return CryptoControl(handle, CRYPTO_SET, command, &value, &length);
}

}  // namespace

SSCrypto::SSCrypto(const std::string& password) : password_(password) {
    if (password.size() > passwordLimit) {
        OPENSSL_cleanse(&password_[0], password_.size());
        throw std::invalid_argument("the store password is longer than 200 bytes");
    }
}

SSCrypto::~SSCrypto() {
    OPENSSL_cleanse(&password_[0], password_.size());
    OPENSSL_cleanse(key_, sizeof key_);
    OPENSSL_cleanse(keyHash_, sizeof keyHash_);
}

std::uint32_t SSCrypto::crc(const std::uint8_t* data, std::size_t length) {
    static const std::array<std::uint32_t, 256> table = crcTable();
    std::uint32_t value = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) {
        value = (value >> 8) ^ table[(value ^ data[i]) & 0xFF];
    }
    return value;
}

bool SSCrypto::fail(const std::string& text) {
    lastError_ = text;
    return false;
}

bool SSCrypto::deriveKey() {
    std::uint8_t half[16];
    const bool ok = md5(password_.data(), password_.size(), half);
    if (ok) {
        std::memcpy(key_, half, 16);
        std::memcpy(key_ + 16, half, 16);
    }
    OPENSSL_cleanse(half, sizeof half);
    return ok && md5(key_, sizeof key_, keyHash_);
}

bool SSCrypto::runCipher(bool encrypt, const std::uint8_t* input, std::size_t length, std::uint8_t* output) {
    CryptoState* raw = nullptr;
    if (CryptoOpen(&raw, "zelk2fast") != CRYPTO_SUCCESS || raw == nullptr) return false;
    std::unique_ptr<CryptoState, HandleCloser> handle(raw);
    std::uint8_t iv[blockSize] = {};
    int32_t keyLength = sizeof key_;
    int32_t ivLength = sizeof iv;
    if (setInt(raw, CRYPTO_CMD_MODE, CRYPTO_MODE_CBC) != CRYPTO_SUCCESS ||
        setInt(raw, CRYPTO_CMD_FUNCTION, encrypt ? CRYPTO_FUNCTION_ENCRYPT : CRYPTO_FUNCTION_DECRYPT) !=
            CRYPTO_SUCCESS ||
        CryptoControl(raw, CRYPTO_SET, CRYPTO_CMD_KEY, key_, &keyLength) != CRYPTO_SUCCESS ||
        CryptoControl(raw, CRYPTO_SET, CRYPTO_CMD_IV, iv, &ivLength) != CRYPTO_SUCCESS) {
        return false;
    }
    void* result = nullptr;
    int32_t resultLength = 0;
    const int32_t status =
        CryptoTransform(raw, input, static_cast<int32_t>(length), &result, &resultLength);
    const bool ok = status == CRYPTO_SUCCESS && result != nullptr &&
                    resultLength == static_cast<int32_t>(length);
    if (ok) std::memcpy(output, result, length);
    if (result != nullptr) {
        OPENSSL_cleanse(result, static_cast<std::size_t>(resultLength > 0 ? resultLength : 0));
        std::free(result);
    }
    return ok;
}

bool SSCrypto::encrypt(const std::uint8_t* plain, std::size_t length, std::vector<std::uint8_t>& out,
                       const char* magic) {
    lastError_.clear();
    if (length > 0x7FFFFFFFu - headerSize - blockSize) return fail("Data is too large.");
    const std::size_t padded = (length + blockSize - 1) / blockSize * blockSize;
    if (!deriveKey()) return fail("Key derivation failed.");
    out.assign(padded + headerSize, 0);
    std::memcpy(out.data(), magic, magicSize);
    out[10] = keyHash_[0];
    out[11] = keyHash_[1];

    // Check block and body, encrypted as one stream.
    std::vector<std::uint8_t> stream(blockSize + padded, 0);
    writeLe32(stream.data(), crc(plain, length));
    stream[4] = static_cast<std::uint8_t>(padded - length);
    if (length > 0) std::memcpy(stream.data() + blockSize, plain, length);
    const bool ok = runCipher(true, stream.data(), stream.size(), out.data() + blockSize);
    OPENSSL_cleanse(stream.data(), stream.size());
    return ok || fail("Encryption failed.");
}

bool SSCrypto::decrypt(const std::uint8_t* file, std::size_t length, std::vector<std::uint8_t>& out,
                       const char* magic) {
    lastError_.clear();
    out.clear();
    // The smallest store holds the header, the check block and one body block.
    if (length % blockSize != 0 || length < headerSize + blockSize || length > 0x7FFFFFFFu) {
        return fail("File length [" + std::to_string(length) + "] is incorrect.");
    }
    if (std::memcmp(file, magic, magicSize) != 0) return fail("Database information was corrupted.");
    if (!deriveKey()) return fail("Key derivation failed.");
    if (file[10] != keyHash_[0] || file[11] != keyHash_[1]) return fail("The password is incorrect.");

    std::vector<std::uint8_t> stream(length - blockSize);
    if (!runCipher(false, file + blockSize, stream.size(), stream.data())) {
        return fail("Decryption failed.");
    }
    const std::uint8_t padding = stream[4];
    if (padding >= blockSize) {
        OPENSSL_cleanse(stream.data(), stream.size());
        return fail("Invalid Padding Length.");
    }
    const std::size_t bodyLength = length - padding - headerSize;
    const std::uint8_t* body = stream.data() + blockSize;
    const bool intact = crc(body, bodyLength) == readLe32(stream.data());
    if (intact) out.assign(body, body + bodyLength);
    OPENSSL_cleanse(stream.data(), stream.size());
    return intact || fail("Integrity Error");
}
