#include "UserKeystream.h"

namespace Brix2 {

void applyUserKeystream(const Block& key, const Block& derivedKey, unsigned address, unsigned char* data,
                        unsigned length)
{
    const Aes128 cipher(key);
    unsigned done = 0;
    while (done < length) {
        const unsigned position = address + done;
        const unsigned page = position / 64;
        const unsigned first = position % 64;
        const unsigned count = (64 - first) < (length - done) ? 64 - first : length - done;
        Block state = derivedKey;
        state[0] ^= static_cast<unsigned char>(page & 0xFF);
        state[1] ^= static_cast<unsigned char>((page >> 8) & 0xFF);
        for (unsigned j = 0; j < first + count; ++j) {
            state = cipher.encrypt(state);
            if (j >= first)
                data[done + j - first] ^= state[0];
        }
        wipe(state);
        done += count;
    }
}

} // namespace Brix2
