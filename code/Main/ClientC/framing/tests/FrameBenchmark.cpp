// Writing and reading one frame per iteration, by body size and flag combination.
#include <benchmark/benchmark.h>

#include "framing/tests/FrameTestSupport.h"
#include "framing/Message.h"

namespace
{
using quilox::Message;

void frameRoundTrip(benchmark::State& state)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const bool compress = state.range(1) & 2;
    const bool encrypt = state.range(1) & 1;
    const Utilities::Binary key = encrypt ? quilox::test::sessionKey() : Utilities::Binary();
    Message sent = quilox::test::messageWith(quilox::FrameType::ModernPolicies, quilox::test::payloadOfSize(size));
    Utilities::Binary frame;
    Message received;
    for (auto _ : state)
    {
        sent.serialize(frame, compress, key);
        received.deserialize(frame, key);
        benchmark::DoNotOptimize(received.getPayload());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.SetLabel(std::string(compress ? "lz4" : "plain") + (encrypt ? "+zelk2" : ""));
}

BENCHMARK(frameRoundTrip)
    ->ArgNames({"bytes", "flags"})
    ->ArgsProduct({{1024, 64 * 1024, 4 * 1024 * 1024}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
