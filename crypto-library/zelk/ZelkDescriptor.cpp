#include "ZelkDescriptor.h"

#include <cstring>

namespace zelk {

void fillBlockCipherDescriptor(CryptoAlgDescriptor& descriptor, const char* name, uint32_t id,
                               uint32_t blockLength, uint32_t keyLength,
                               const BlockCipherEntries& entries) {
    std::memset(&descriptor, 0, sizeof descriptor);
    descriptor.kind = CRYPTO_KIND_BLOCK_CIPHER;
    std::strncpy(descriptor.name, name, sizeof descriptor.name - 1);
    descriptor.id = id;
    descriptor.block_length = blockLength;
    descriptor.key_length = keyLength;
    descriptor.output_length = blockLength;
    descriptor.use_count = 0;
    descriptor.library_handle = nullptr;
    descriptor.next = nullptr;
    descriptor.prev = nullptr;
    descriptor.slot1.set_key = entries.setKey;
    descriptor.slot2.encrypt = entries.encrypt;
    descriptor.slot3.decrypt = entries.decrypt;
    descriptor.slot4.init = entries.init;
    descriptor.slot5.release = entries.release;
}

}  // namespace zelk
