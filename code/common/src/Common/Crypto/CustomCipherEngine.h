#pragma once

#include "Crypto/Algorithm.h"
#include "Crypto/CipherEngine.h"
#include "Utilities/NonCopyable.h"

#include <cstdint>
#include <memory>

namespace Crypto {

// Cipher numbers 16 to 19: ECB or CBC chaining and PKCS#7 padding over a single-block Algorithm.
// Updates and Finals allocate nothing; every block is copied into mBlock before its output is
// written, so in-place work is safe. Decryption holds the last whole block back for the Final.
class CustomCipherEngine : public CipherEngine, public Utilities::NonCopyable
{
public:
    explicit CustomCipherEngine(Cipher cipher);
    ~CustomCipherEngine() override;

    int keyLength() const override;
    int ivLength() const override;
    int blockSize() const override;

    void encryptInit(const Utilities::Binary& iv) override;
    int encryptUpdate(const unsigned char* in, int length, unsigned char* out) override;
    int encryptFinal(unsigned char* out) override;
    void decryptInit(const Utilities::Binary& iv) override;
    int decryptUpdate(const unsigned char* in, int length, unsigned char* out) override;
    int decryptFinal(unsigned char* out) override;

private:
    using BlockStep = void (CustomCipherEngine::*)(const unsigned char* in, unsigned char* out);

    void init(const Utilities::Binary& iv);
    // Runs whole blocks while buffered plus remaining input exceeds the limit; keeps the rest.
    int update(const unsigned char* in, int length, unsigned char* out, int limit, BlockStep step);

    void encryptBlockECB(const unsigned char* in, unsigned char* out);
    void decryptBlockECB(const unsigned char* in, unsigned char* out);
    void encryptBlockCBC(const unsigned char* in, unsigned char* out);
    void decryptBlockCBC(const unsigned char* in, unsigned char* out);
    // out ^= mIv over one block, in 64-bit words read and written with memcpy.
    void xorChainingValue(unsigned char* out) const;

    std::unique_ptr<Algorithm> mAlgorithm;
    uint8_t mKeyLength = 0;
    uint8_t mIvLength = 0;
    uint8_t mBlockSize = 0;
    BlockStep mEncryptBlock = nullptr;
    BlockStep mDecryptBlock = nullptr;
    std::unique_ptr<unsigned char[]> mIv;
    std::unique_ptr<unsigned char[]> mBlock;
    int mBufferedLength = 0;
};

} // namespace Crypto
