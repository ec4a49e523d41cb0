// CryptoTransform next to raw OpenSSL EVP on the same buffers: AES-128-CBC and HMAC-SHA1
// at packet sizes. Prints the library/EVP time ratio per case after the runs, and the cost of
// opening and closing a handle with many open, as a ratio to 100 open.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CryptoLibrary.h"

namespace {

// Registers each cipher and MAC case twice, as "crlib/..." and "evp/...", and the shared rest of
// the name is what pairs the two timings later. For these cases handles, contexts, keys and
// payload are set up outside the timed loops, which hold only the work per message. RatioReporter
// collects times while the normal console report goes out, and main prints from its maps once all
// runs are over. Renaming a case on one side alone makes its ratio line disappear.
const unsigned char kKey[32] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                                0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
const unsigned char kIv[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Fills the buffer with a fixed pattern, so both sides of a pair see identical input. The cast
// keeps the low byte: index 20 gives 260, stored as 4.
std::vector<unsigned char> payload(size_t n) {
    std::vector<unsigned char> data(n);
    for (size_t i = 0; i < n; ++i) {
        data[i] = static_cast<unsigned char>(i * 13);
    }
    return data;
}

// Ties initialisation to a scope. Declared first in a benchmark, it is destroyed on return, after
// the handles have been closed.
struct Library {
    Library() { CryptoPluginInit(); }
    ~Library() { CryptoPluginFini(); }
};

// Takes the length by value because CryptoControl wants a pointer to it, so callers can pass plain
// constants. Any status but success aborts, which keeps a half-configured handle from being timed.
void control(CryptoState* h, int32_t command, const void* value, int32_t length) {
    if (CryptoControl(h, CRYPTO_SET, command, const_cast<void*>(value), &length) != CRYPTO_SUCCESS) {
        std::abort();
    }
}

void CrlibAesCbc(benchmark::State& state, int32_t function) {
    Library library;
    CryptoState* h = nullptr;
    CryptoOpen(&h, "aes");
    const int32_t mode = CRYPTO_MODE_CBC;
    control(h, CRYPTO_CMD_MODE, &mode, 4);
    control(h, CRYPTO_CMD_FUNCTION, &function, 4);
    control(h, CRYPTO_CMD_KEY, kKey, 16);
    const auto data = payload(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // Setting the IV is part of the timed work, matching the IV reset in the loop of
        // EvpAesCbc, so each pass starts from the same chaining value.
        control(h, CRYPTO_CMD_IV, kIv, 16);
        // The output buffer comes from the library and is freed here, so allocation counts towards
        // this side's time, while the EVP loop reuses one vector.
        void* out = nullptr;
        int32_t out_length = 0;
        CryptoTransform(h, data.data(), static_cast<int32_t>(data.size()), &out, &out_length);
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    CryptoClose(h);
}

void EvpAesCbc(benchmark::State& state, int enc) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, kKey, kIv, enc);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    const auto data = payload(static_cast<size_t>(state.range(0)));
    std::vector<unsigned char> out(data.size() + 16);
    for (auto _ : state) {
        int n = 0, tail = 0;
        // Null cipher and key keep the key schedule made before the loop, and -1 keeps the
        // direction. Only the IV is replaced.
        EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, kIv, -1);
        EVP_CipherUpdate(ctx, out.data(), &n, data.data(), static_cast<int>(data.size()));
        EVP_CipherFinal_ex(ctx, out.data() + n, &tail);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    EVP_CIPHER_CTX_free(ctx);
}

void CrlibHmacSha1(benchmark::State& state) {
    Library library;
    CryptoState* h = nullptr;
    CryptoOpen(&h, "sha1");
    const int32_t function = CRYPTO_FUNCTION_MAC;
    control(h, CRYPTO_CMD_FUNCTION, &function, 4);
    // Takes 20 bytes of kKey, of which 16 are listed and the other 4 are zero by aggregate
    // initialisation. EvpHmacSha1 must use the same length to stay comparable.
    control(h, CRYPTO_CMD_KEY, kKey, 20);
    const auto data = payload(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        void* out = nullptr;
        int32_t out_length = 0;
        CryptoTransform(h, data.data(), static_cast<int32_t>(data.size()), &out, &out_length);
        // The call with null input and length 0 ends the message; its result is what gets consumed
        // and freed below.
        CryptoTransform(h, nullptr, 0, &out, &out_length);
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    CryptoClose(h);
}

void EvpHmacSha1(benchmark::State& state) {
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    char digest[] = "SHA1";
    // A length of 0 makes OpenSSL measure the string itself. The parameter holds a pointer to
    // digest, so that array must outlive the init call.
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    EVP_MAC_init(ctx, kKey, 20, params);
    const auto data = payload(static_cast<size_t>(state.range(0)));
    unsigned char out[EVP_MAX_MD_SIZE];
    for (auto _ : state) {
        size_t n = 0;
        // Init with a null key restarts the MAC under the key already set, so key setup stays out
        // of the loop.
        EVP_MAC_init(ctx, nullptr, 0, nullptr);
        EVP_MAC_update(ctx, data.data(), data.size());
        EVP_MAC_final(ctx, out, &n, sizeof(out));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
}

// Opens n SHA-1 handles and closes them oldest first, the far end of the handle list: the
// cost per handle should not grow with the handles open.
void CrlibOpenClose(benchmark::State& state) {
    Library library;
    std::vector<CryptoState*> handles(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        for (CryptoState*& h : handles) {
            if (CryptoOpen(&h, "sha1") != CRYPTO_SUCCESS) {
                std::abort();
            }
        }
        for (CryptoState* h : handles) {
            if (CryptoClose(h) != CRYPTO_SUCCESS) {
                std::abort();
            }
        }
    }
    // Items are handles, so the reported rate counts open and close pairs per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// Remembers each run's time per iteration so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // The run name includes the size argument, such as "crlib/hmac_sha1/64", so every size has its
    // own entry. Plain runs overwrite each other until a median arrives; the medians set then
    // stops later plain runs from replacing it.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Iteration && !medians.count(name)) {
                times[name] = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times[name] = run.GetAdjustedRealTime();  // with repetitions, compare medians
                medians.insert(name);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const {
        std::printf("\n%-34s %12s\n", "case", "crlib/EVP");
        for (const auto& [name, time] : times) {
            if (name.rfind("crlib/", 0) != 0) {
                continue;
            }
            // Dropping the 6 characters of "crlib/" leaves the shared part: "crlib/hmac_sha1/64"
            // looks up "evp/hmac_sha1/64". A case whose peer did not run, for instance because of
            // a filter, is skipped.
            const auto peer = times.find("evp/" + name.substr(6));
            if (peer != times.end() && peer->second > 0) {
                std::printf("%-34s %12.3f\n", name.substr(6).c_str(), time / peer->second);
            }
        }
    }

    void printHandleRatios() const {
        // The run with 100 handles is the yardstick; if it was filtered out, no table is printed.
        const auto reference = times.find("handles/open_close/100");
        if (reference == times.end() || reference->second <= 0) {
            return;
        }
        std::printf("\n%-34s %12s\n", "handles open and closed", "per handle, to 100");
        for (const auto& [name, time] : times) {
            if (name.rfind("handles/open_close/", 0) == 0) {
                // The prefix is 19 characters long, so the rest is the handle count. If 100
                // handles take 10,000 and 10,000 take 2,000,000, the costs are 100 and 200 each,
                // printed as 2.000. The reference row itself shows 1.000.
                const double count = std::stod(name.substr(19));
                std::printf("%-34s %12.3f\n", name.substr(19).c_str(), time / count / (reference->second / 100));
            }
        }
    }

    std::map<std::string, double> times;
    std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv) {
    for (int64_t size : {64, 576, 1400}) {
        benchmark::RegisterBenchmark("crlib/aes128_cbc_encrypt", CrlibAesCbc, CRYPTO_FUNCTION_ENCRYPT)->Arg(size);
        benchmark::RegisterBenchmark("evp/aes128_cbc_encrypt", EvpAesCbc, 1)->Arg(size);
        benchmark::RegisterBenchmark("crlib/aes128_cbc_decrypt", CrlibAesCbc, CRYPTO_FUNCTION_DECRYPT)->Arg(size);
        benchmark::RegisterBenchmark("evp/aes128_cbc_decrypt", EvpAesCbc, 0)->Arg(size);
        benchmark::RegisterBenchmark("crlib/hmac_sha1", CrlibHmacSha1)->Arg(size);
        benchmark::RegisterBenchmark("evp/hmac_sha1", EvpHmacSha1)->Arg(size);
    }
    benchmark::RegisterBenchmark("handles/open_close", CrlibOpenClose)->Arg(100)->Arg(10000)->Arg(100000);
    // Initialize consumes the benchmark flags, so it has to come before the run for filters and
    // repetitions to apply.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    reporter.printHandleRatios();
    benchmark::Shutdown();
    return 0;
}
