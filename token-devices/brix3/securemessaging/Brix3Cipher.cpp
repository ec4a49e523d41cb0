/*
 * Runs CBC with a zero IV and no padding for secure messaging, choosing the engine from a one-byte
 * algorithm code. cbcZeroIv first rejects codes without a key length and lengths that are not
 * whole blocks, then sends 0x44 to the zelk2 library and the other codes to an OpenSSL cipher
 * fetched by name. No state outlives a call, so a message has to be passed in one piece.
 */
#include "securemessaging/Brix3Cipher.h"

#include "Zelk2Brix3.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>

namespace Brix3 {

namespace {

// Returns null for 0x44 as well as for unknown codes; cbcZeroIv has handled both before it asks
// for a name, so the fetch gets a real one.
const char* evpName(std::uint8_t algorithm)
{
    switch (algorithm) {
    case 0x14:
        return "DES-CBC";
    case 0x24:
        return "DES-EDE3-CBC";
    case 0x34:
        return "AES-128-CBC";
    case 0x35:
        return "AES-192-CBC";
    case 0x36:
        return "AES-256-CBC";
    default:
        return nullptr;
    }
}

// Builds CBC from single-block calls, as encryption XORs the previous ciphertext into the input
// and decryption XORs it into the output. The key must have 32 bytes and length must be a multiple
// of 16, which cbcZeroIv has checked.
Status zelk2Cbc(const unsigned char* key, const unsigned char* in, std::size_t length, unsigned char* out,
                bool encrypt)
{
    void* context = nullptr;
    if (zelk2_init_Brix3(&context) != 0) {
        return kZelk2Failed;
    }
    std::unique_ptr<void, int (*)(void*)> owner(context, zelk2_release_Brix3);
    if (zelk2_setkey_Brix3(context, key, 32) != 0) {
        return kZelk2Failed;
    }
    unsigned char chain[16] = {};
    unsigned char block[16];
    for (std::size_t offset = 0; offset < length; offset += 16) {
        if (encrypt) {
            for (int i = 0; i < 16; ++i) {
                block[i] = in[offset + i] ^ chain[i];
            }
            if (zelk2_encrypt_Brix3(context, block, out + offset) != 0) {
                return kZelk2Failed;
            }
            std::memcpy(chain, out + offset, 16);
        } else {
            // The ciphertext block is copied first because it is the next chain value; when in and
            // out are the same buffer, writing the plaintext would destroy it.
            unsigned char cipher[16];
            std::memcpy(cipher, in + offset, 16);
            if (zelk2_decrypt_Brix3(context, cipher, block) != 0) {
                return kZelk2Failed;
            }
            for (int i = 0; i < 16; ++i) {
                out[offset + i] = block[i] ^ chain[i];
            }
            std::memcpy(chain, cipher, 16);
        }
    }
    OPENSSL_cleanse(block, sizeof block);
    return kSuccess;
}

} // namespace

std::size_t algorithmKeyLength(std::uint8_t algorithm)
{
    switch (algorithm) {
    case 0x14:
        return 8;
    case 0x24:
    case 0x35:
        return 24;
    case 0x34:
        return 16;
    case 0x36:
    case 0x44:
        return 32;
    default:
        return 0;
    }
}

// An unknown code also gives 16, so a result here does not prove that the code is supported;
// algorithmKeyLength does that by returning 0.
std::size_t algorithmBlockSize(std::uint8_t algorithm)
{
    return algorithm == 0x14 || algorithm == 0x24 ? 8 : 16;
}

Status cbcZeroIv(std::uint8_t algorithm, const unsigned char* key, const unsigned char* in, std::size_t length,
                 unsigned char* out, bool encrypt)
{
    if (algorithmKeyLength(algorithm) == 0) {
        return kInvalidCase;
    }
    if (length % algorithmBlockSize(algorithm) != 0) {
        return kUnpackUnusable;
    }
    if (algorithm == 0x44) {
        return zelk2Cbc(key, in, length, out, encrypt);
    }
    std::unique_ptr<EVP_CIPHER, void (*)(EVP_CIPHER*)> cipher(EVP_CIPHER_fetch(nullptr, evpName(algorithm), nullptr),
                                                            EVP_CIPHER_free);
    if (!cipher) {
        // No provider of this process offers the cipher (single DES needs "legacy").
        ERR_clear_error();
        return kInvalidCase;
    }
    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // Sized for the AES block; the DES ciphers read just the first 8 bytes.
    const unsigned char iv[16] = {};
    int written = 0;
    int last = 0;
    // Padding is switched off before any data goes in. Left on, encrypting 16 bytes with AES would
    // produce 32 and overrun an output buffer of the input's size.
    if (!context || EVP_CipherInit_ex2(context.get(), cipher.get(), key, iv, encrypt ? 1 : 0, nullptr) != 1
        || EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1
        || EVP_CipherUpdate(context.get(), out, &written, in, static_cast<int>(length)) != 1
        || EVP_CipherFinal_ex(context.get(), out + written, &last) != 1) {
        return kUnpackUnusable;
    }
    return kSuccess;
}

} // namespace Brix3
