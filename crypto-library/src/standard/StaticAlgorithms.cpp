// The statically registered standard algorithms.
#include "standard/StaticAlgorithms.h"

#include <cstring>

#include "digests/Digests.h"
#include "standard/Aes.h"
#include "standard/Des.h"

extern "C" {

// Zero-filled until the matching initialize function runs, so that call must come before the
// descriptor is registered.
CryptoAlgDescriptor triple_des;
CryptoAlgDescriptor des;
CryptoAlgDescriptor aes;
CryptoAlgDescriptor aes256;
CryptoAlgDescriptor md5;
CryptoAlgDescriptor sha1;
CryptoAlgDescriptor sha256;

}  // extern "C"

namespace {

// Sets the fields common to ciphers and digests. Run it only on a descriptor that is not in the
// registry list: clearing next and prev on a listed one would cut off the entries behind it.
void fill(CryptoAlgDescriptor& d, uint32_t kind, const char* name, uint32_t id,
          uint32_t block_length, uint32_t key_length, uint32_t output_length) {
    d.kind = 0;
    std::memset(d.name, 0, sizeof(d.name));
    d.kind = kind;
    // Copies at most one byte less than the field, and the memset above has zeroed the rest, so
    // the name is always terminated.
    std::strncpy(d.name, name, sizeof(d.name) - 1);
    d.id = id;
    d.block_length = block_length;
    d.key_length = key_length;
    d.output_length = output_length;
    d.use_count = 0;
    // A null handle marks the algorithm as static; CryptoGetStaticAlgs and CryptoGetAlgName skip
    // entries that have one.
    d.library_handle = nullptr;
    d.next = nullptr;
    d.prev = nullptr;
}

void fillBlockCipher(CryptoAlgDescriptor& d, const char* name, uint32_t id, uint32_t block_length,
                     uint32_t key_length, CryptoSetKeyFn set_key, CryptoBlockFn encrypt,
                     CryptoBlockFn decrypt, CryptoContextFn init, CryptoContextFn release) {
    // A block cipher's output is as long as its block, so block_length is passed twice.
    fill(d, CRYPTO_KIND_BLOCK_CIPHER, name, id, block_length, key_length, block_length);
    d.slot1.set_key = set_key;
    // findBulkCipher recognises a cipher by slots 2 and 3 together. Other functions here would
    // still work block by block but lose the bulk path.
    d.slot2.encrypt = encrypt;
    d.slot3.decrypt = decrypt;
    d.slot4.init = init;
    d.slot5.release = release;
}

void fillDigest(CryptoAlgDescriptor& d, const char* name, uint32_t id, uint32_t key_length,
                uint32_t output_length, CryptoContextFn begin, CryptoDigestUpdateFn update,
                CryptoDigestFinishFn finish, CryptoContextFn init, CryptoContextFn release) {
    // 64 bytes is the input block size shared by MD5, SHA-1 and SHA-256; a digest with another
    // block size would need a parameter.
    fill(d, CRYPTO_KIND_DIGEST, name, id, 64, key_length, output_length);
    d.slot1.begin = begin;
    d.slot2.update = update;
    d.slot3.finish = finish;
    d.slot4.init = init;
    d.slot5.release = release;
}

}  // namespace

extern "C" {

void initialize_3des(void) {
    fillBlockCipher(triple_des, "3des", CRYPTO_ID_3DES, 8, 24, tripledes_setkey,
                    tripledes_encrypt, tripledes_decrypt, tripledes_init, tripledes_release);
}

void initialize_des(void) {
    fillBlockCipher(des, "des", CRYPTO_ID_DES, 8, 8, des_setkey, des_encrypt, des_decrypt,
                    des_init, des_release);
}

// The 16 here is the descriptor's key length, not a limit: aes_setkey also takes 24 and 32 bytes.
void initialize_aes(void) {
    fillBlockCipher(aes, "aes", CRYPTO_ID_AES, 16, 16, aes_setkey, aes_encrypt, aes_decrypt,
                    aes_init, aes_release);
}

// Shares all entry points with aes and differs only in name, id and stated key length.
void initialize_aes256(void) {
    fillBlockCipher(aes256, "aes256", CRYPTO_ID_AES256, 16, 32, aes_setkey, aes_encrypt,
                    aes_decrypt, aes_init, aes_release);
}

void initialize_md5(void) {
    fillDigest(md5, "md5", CRYPTO_ID_MD5, 16, 16, md5_start, md5_update, md5_final, md5_init,
               md5_release);
}

void initialize_sha1(void) {
    fillDigest(sha1, "sha1", CRYPTO_ID_SHA1, 16, 20, sha1_begin, sha1_hash, sha1_end, sha1_init,
               sha1_release);
}

void initialize_sha256(void) {
    fillDigest(sha256, "sha256", CRYPTO_ID_SHA256, 32, 32, sha256_begin, sha256_hash, sha256_end,
               sha256_init, sha256_release);
}

}  // extern "C"
