// CBC through the library's transform at the tunnel's packet size: the Zelk ciphers next to
// AES-128 in the same run. Each iteration sets a fresh IV and frees the output, as the tunnel does.
#include "CryptoLibrary.h"
#include "Zelk2Fast.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Measures throughput at two levels over the same packet size. cbcTransform goes through the
// library: it opens a handle, sets it up outside the timed loop, then times the IV change, the
// transform and the release of the output together. BM_Zelk2FastChainedBlocks calls the cipher
// object directly, which leaves out the cost of handles and allocation.
constexpr int kPacket = 1400;

struct Library {
    Library() {
        if (CryptoPluginInit() != 1) {
            std::abort();
        }
    }
    ~Library() { CryptoPluginFini(); }
};

void cbcTransform(benchmark::State& state, const char* name, int function) {
    // Built on the first call and kept until the program exits, so the plugins are initialised
    // once for the whole run and not inside a measurement.
    static Library library;
    CryptoState* h = nullptr;
    if (CryptoOpen(&h, name) != 1) {
        state.SkipWithError("cannot open the algorithm");
        return;
    }
    int32_t keyLength = 0, intLength = 4;
    // Asking the algorithm for its key length lets one function serve ciphers with different key
    // sizes.
    CryptoControl(h, CRYPTO_GET, CRYPTO_CMD_KEY_LENGTH, &keyLength, &intLength);
    std::vector<unsigned char> key(static_cast<std::size_t>(keyLength), 0x5a);
    int32_t mode = CRYPTO_MODE_CBC;
    CryptoControl(h, CRYPTO_SET, CRYPTO_CMD_MODE, &mode, &intLength);
    CryptoControl(h, CRYPTO_SET, CRYPTO_CMD_FUNCTION, &function, &intLength);
    if (CryptoControl(h, CRYPTO_SET, CRYPTO_CMD_KEY, key.data(), &keyLength) != 1) {
        state.SkipWithError("cannot set the key");
        CryptoClose(h);
        return;
    }
    std::vector<unsigned char> packet(kPacket, 0xa5);
    unsigned char iv[16] = {};
    for (auto _ : state) {
        int32_t ivLength = 16;
        // Being an unsigned byte, this wraps after 255, so the IVs repeat every 256 iterations.
        ++iv[15];
        CryptoControl(h, CRYPTO_SET, CRYPTO_CMD_IV, iv, &ivLength);
        void* out = nullptr;
        int32_t outLength = 0;
        if (CryptoTransform(h, packet.data(), kPacket, &out, &outLength) != 1) {
            state.SkipWithError("transform failed");
            break;
        }
        benchmark::DoNotOptimize(out);
        // The output belongs to the caller after each transform. Without this the loop would leak
        // a buffer per iteration.
        std::free(out);
    }
    // Widened before multiplying, so a long run does not overflow int.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPacket);
    CryptoClose(h);
}

void BM_CbcEncrypt(benchmark::State& state, const char* name) {
    cbcTransform(state, name, CRYPTO_FUNCTION_ENCRYPT);
}

void BM_CbcDecrypt(benchmark::State& state, const char* name) {
    cbcTransform(state, name, CRYPTO_FUNCTION_DECRYPT);
}

// The cipher alone, CBC-chained over the same packet: the AES-instruction path (where the
// processor has it) against the lookup tables that every processor runs.
void BM_Zelk2FastChainedBlocks(benchmark::State& state, bool tables) {
    CZelk2Fast cipher;
    const std::vector<unsigned char> key(32, 0x5a);
    cipher.SetKey(key.data(), 32);
    unsigned char block[16] = {};
    for (auto _ : state) {
        // Makes 88 block calls, since 1400 / 16 is 87.5 and the last 8 bytes cost a whole block.
        for (int p = 0; p < kPacket; p += 16) {
            if (tables) {
                // Each output is the next input, so the processor cannot overlap the calls, just
                // as in CBC encryption.
                cipher.EncBlockTables(block, block);
            } else {
                cipher.EncBlock(block, block);
            }
        }
        benchmark::DoNotOptimize(block);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPacket);
    // On a processor without AES instructions the dispatched run is labelled "tables" too, so the
    // two results are not mistaken for different paths.
    state.SetLabel(tables || !CZelk2Fast::UsesAesInstructions() ? "tables" : "AES instructions");
}

BENCHMARK_CAPTURE(BM_Zelk2FastChainedBlocks, dispatched, false);
BENCHMARK_CAPTURE(BM_Zelk2FastChainedBlocks, tables, true);
BENCHMARK_CAPTURE(BM_CbcEncrypt, zelk2fast_1400, "zelk2fast");
BENCHMARK_CAPTURE(BM_CbcEncrypt, zelk_1400, "zelk");
BENCHMARK_CAPTURE(BM_CbcEncrypt, aes128_1400, "aes");
BENCHMARK_CAPTURE(BM_CbcDecrypt, zelk2fast_1400, "zelk2fast");
BENCHMARK_CAPTURE(BM_CbcDecrypt, zelk_1400, "zelk");
BENCHMARK_CAPTURE(BM_CbcDecrypt, aes128_1400, "aes");

}  // namespace

BENCHMARK_MAIN();
