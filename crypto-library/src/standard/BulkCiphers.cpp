/*
 * Matches a descriptor's encrypt and decrypt entries, both together, against a fixed table, so aes
 * and aes256 share a row and other ciphers get nullptr.
 */
#include "standard/BulkCiphers.h"

#include "standard/Aes.h"
#include "standard/Des.h"

namespace crlib {

const BulkCipher* findBulkCipher(const CryptoAlgDescriptor* descriptor) {
    static const BulkCipher table[] = {
        {aes_encrypt, aes_decrypt, aesEcb, aesCbc},
        {des_encrypt, des_decrypt, nullptr, desCbc},
        {tripledes_encrypt, tripledes_decrypt, nullptr, tripleDesCbc},
    };
    for (const BulkCipher& row : table) {
        if (descriptor->slot2.encrypt == row.encrypt && descriptor->slot3.decrypt == row.decrypt) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace crlib
