#include "Crypto/CipherEngine.h"
#include "Crypto/DigestEngine.h"
#include "Crypto/Zelk2FastAlgorithm.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// One engine per message, in place, as the message framing does.
void BM_EncryptMessageFreshEngine(benchmark::State& state)
{
    const auto number = static_cast<Crypto::CipherEngine::Cipher>(state.range(0));
    const int length = static_cast<int>(state.range(1));
    const Utilities::Binary key(32u);
    std::vector<unsigned char> buffer(static_cast<size_t>(length + 16), 0xab);
    for (auto _ : state) {
        auto engine = Crypto::CipherEngine::create(number);
        engine->setKey(key);
        const Utilities::Binary iv(static_cast<unsigned int>(engine->ivLength()), 0);
        benchmark::DoNotOptimize(engine->encrypt(buffer.data(), length, buffer.data(), iv));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
}

void BM_EncryptReusedEngine(benchmark::State& state)
{
    auto engine = Crypto::CipherEngine::create(static_cast<Crypto::CipherEngine::Cipher>(state.range(0)));
    const int length = static_cast<int>(state.range(1));
    const Utilities::Binary iv(16, 0);
    std::vector<unsigned char> buffer(static_cast<size_t>(length + 16), 0xab);
    for (auto _ : state)
        benchmark::DoNotOptimize(engine->encrypt(buffer.data(), length, buffer.data(), iv));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
}

// The block cipher alone, to show what the engine adds on top.
void BM_Zelk2FastBlocksAlone(benchmark::State& state)
{
    Crypto::Zelk2FastAlgorithm algorithm;
    algorithm.setKey(Utilities::Binary(32u));
    const int length = static_cast<int>(state.range(0));
    std::vector<unsigned char> buffer(static_cast<size_t>(length), 0xab);
    for (auto _ : state) {
        for (int at = 0; at + 16 <= length; at += 16)
            algorithm.encryptBlock(buffer.data() + at, buffer.data() + at);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
}

void BM_HmacSha256(benchmark::State& state)
{
    auto engine = Crypto::DigestEngine::create(Crypto::DigestEngine::Sha256);
    engine->setKey(Utilities::Binary(32u));
    const std::vector<unsigned char> data(static_cast<size_t>(state.range(0)), 0xcd);
    for (auto _ : state)
        benchmark::DoNotOptimize(engine->hmac(data.data(), static_cast<int>(data.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

} // namespace

BENCHMARK(BM_EncryptMessageFreshEngine)->Args({19, 64})->Args({19, 1400})->Args({8, 1400})->Args({15, 1400});
BENCHMARK(BM_EncryptReusedEngine)->Args({19, 1400})->Args({17, 1400})->Args({8, 1400});
BENCHMARK(BM_Zelk2FastBlocksAlone)->Arg(1408);
BENCHMARK(BM_HmacSha256)->Arg(64)->Arg(1400);
BENCHMARK_MAIN();
