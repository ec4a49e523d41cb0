// Drives handles with arbitrary control commands and transforms. Context-image writes
// (which carry raw pointers) and key-store sizes beyond the store given are left out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "CryptoLibrary.h"

namespace {

// Turns one input into a short session on a single handle: the first byte picks the algorithm,
// then up to 32 steps each transform, read or set something. Status codes after opening are
// ignored, so later steps also run on handles that refused earlier ones. The handle is closed at
// the end, while the library stays initialised between inputs.
const char* const kNames[] = {"aes", "aes256", "des", "3des", "md5", "sha1", "sha256",
                              "zelk", "zelk2", "zelk2fast"};
unsigned char key_store[4096];

struct Reader {
    const uint8_t* data;
    size_t size;
    // Yields 0 once the input is used up, so a step cut short still completes.
    uint8_t byte() {
        if (size == 0) {
            return 0;
        }
        --size;
        return *data++;
    }
    int32_t integer() {
        int32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            // Most significant byte first: 00 00 10 00 gives 4096. Shifting as unsigned avoids
            // signed overflow.
            v = int32_t(uint32_t(v) << 8 | byte());
        }
        return v;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialised = CryptoPluginInit() == CRYPTO_SUCCESS;
    if (!initialised) {
        return 0;
    }
    Reader in{data, size};
    CryptoState* h = nullptr;
    if (CryptoOpen(&h, kNames[in.byte() % (sizeof(kNames) / sizeof(kNames[0]))]) != CRYPTO_SUCCESS) {
        return 0;
    }
    for (int step = 0; step < 32 && in.size > 0; ++step) {
        const uint8_t op = in.byte();
        unsigned char buffer[128] = {};
        int32_t length = in.byte() % 40;
        if (op % 3 == 0) {
            const size_t n = in.byte() % 100;
            // Clamps to what is left: 50 requested with 10 remaining takes 10. Zero becomes a null
            // input.
            const size_t take = n < in.size ? n : in.size;
            void* out = nullptr;
            int32_t out_length = 0;
            CryptoTransform(h, take ? in.data : nullptr, static_cast<int32_t>(take), &out, &out_length);
            in.data += take;
            in.size -= take;
            std::free(out);
            continue;
        }
        int32_t command = 1 + in.byte() % 20;
        const int32_t value = in.integer();
        std::memcpy(buffer, &value, sizeof(value));
        for (int32_t i = 4; i < length; ++i) {
            buffer[i] = in.byte();
        }
        if (op % 3 == 1) {
            CryptoControl(h, CRYPTO_GET, command, buffer, &length);
            continue;
        }
        // These are the four image commands; reads of them were already handled above.
        if (command >= 13 && command <= 16) {
            continue;
        }
        if (command == CRYPTO_CMD_KEY_STORE) {
            // Passes static memory because the context keeps a key store pointer, and buffer lasts
            // for one step only.
            CryptoControl(h, CRYPTO_SET, command, key_store, &length);
            continue;
        }
        if (command == CRYPTO_CMD_KEY_STORE_SIZE && (value < 0 || value > int32_t(sizeof(key_store)))) {
            continue;
        }
        CryptoControl(h, CRYPTO_SET, command, buffer, &length);
    }
    CryptoClose(h);
    return 0;
}
