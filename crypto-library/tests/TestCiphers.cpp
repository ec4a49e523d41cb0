/*
 * Supplies two 16-byte block ciphers that tests can open by name. One passes its calls on to the
 * library's AES functions, the other copies blocks unchanged. registerTestCiphers clears and
 * refills both static descriptors before it registers them, so it can run again after each new
 * initialisation of the library.
 */
#include "TestCiphers.h"

#include <cstring>

#include "standard/Aes.h"

namespace crlibtest {

// Shared by both ciphers and not reset here, so a test has to zero it or compare differences.
// Decrypt calls are not counted.
int encrypt_calls = 0;

namespace {

CryptoAlgDescriptor generic_aes;
CryptoAlgDescriptor identity;

int32_t genericSetKey(CryptoContext* ctx, const unsigned char* key, int32_t length) {
    return aes_setkey(ctx, key, length);
}
int32_t genericEncrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out) {
    ++encrypt_calls;
    return aes_encrypt(ctx, in, out);
}
int32_t genericDecrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out) {
    return aes_decrypt(ctx, in, out);
}
int32_t genericInit(CryptoContext* ctx) { return aes_init(ctx); }
int32_t genericRelease(CryptoContext* ctx) { return aes_release(ctx); }

int32_t identitySetKey(CryptoContext*, const unsigned char*, int32_t) { return CRYPTO_SUCCESS; }
int32_t identityEncrypt(CryptoContext*, const unsigned char* in, unsigned char* out) {
    ++encrypt_calls;
    // memmove rather than memcpy, because a caller may transform a block in place with in equal to
    // out.
    std::memmove(out, in, 16);
    return CRYPTO_SUCCESS;
}
int32_t identityDecrypt(CryptoContext*, const unsigned char* in, unsigned char* out) {
    std::memmove(out, in, 16);
    return CRYPTO_SUCCESS;
}
int32_t identityInit(CryptoContext*) { return CRYPTO_SUCCESS; }

void fill(CryptoAlgDescriptor& d, const char* name, uint32_t id) {
    // Clears whatever an earlier registration left in the descriptor, such as use_count, and
    // supplies the terminator that strncpy may not write.
    std::memset(&d, 0, sizeof(d));
    d.kind = CRYPTO_KIND_BLOCK_CIPHER;
    std::strncpy(d.name, name, sizeof(d.name) - 1);
    d.id = id;
    d.block_length = 16;
    d.key_length = 16;
    d.output_length = 16;
}

}  // namespace

void registerTestCiphers() {
    fill(generic_aes, "aesgeneric", 0x7001);
    generic_aes.slot1.set_key = genericSetKey;
    generic_aes.slot2.encrypt = genericEncrypt;
    generic_aes.slot3.decrypt = genericDecrypt;
    generic_aes.slot4.init = genericInit;
    generic_aes.slot5.release = genericRelease;
    CryptoAlgRegister(&generic_aes);

    fill(identity, "identity", 0x7002);
    identity.slot1.set_key = identitySetKey;
    identity.slot2.encrypt = identityEncrypt;
    identity.slot3.decrypt = identityDecrypt;
    identity.slot4.init = identityInit;
    // Release has nothing to free, so it shares the init function, which has the same signature
    // and just reports success.
    identity.slot5.release = identityInit;
    CryptoAlgRegister(&identity);
}

}  // namespace crlibtest
