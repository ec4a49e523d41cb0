// Outbound policy lookup over many users' per-address entries: the lists' indexed lookup
// against a first-match scan over every entry in the same order; prints the ratio.
#include "bench/RatioReporter.h"
#include "policies/tests/PolicyTestSupport.h"

#include <CryptoLibrary.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace policytest;

namespace {

uint32_t userAddress(uint32_t i) {
    return htonl(numeric("10.128.0.0") + i);
}
uint32_t serverAddress(uint32_t i) {
    return htonl(numeric("172.20.0.0") + 256 * i);
}

struct Fixture {
    FakeHost host;
    CPolicyLists lists{host};
    std::vector<const CSPADEntry*> linear;  // every outbound entry in lookup order
    std::vector<CPacketFormat> packets;

    explicit Fixture(uint32_t users) {
        host.key = PredefinedPolicyKeyBytes{};
        lists.addPredefinedClientPolicies();
        for (const auto& e : lists.list(PolicyList::HostOutbound)) {
            linear.push_back(e.get());
        }
        std::vector<const CSPADEntry*> byDestination, bySource;
        for (uint32_t i = 0; i < users; ++i) {
            // The four entries of one protected network of one user.
            for (uint32_t type : {SPAD_SOURCE_OUTBOUND, SPAD_SOURCE_INBOUND, SPAD_DESTINATION_INBOUND,
                                  SPAD_DESTINATION_OUTBOUND}) {
                auto e = std::make_unique<CSPADEntry>();
                e->type = type;
                e->userId = i + 1;
                e->action = ACTION_FORWARD;
                e->protocol = 6;
                const bool clientFirst = type == SPAD_SOURCE_OUTBOUND || type == SPAD_SOURCE_INBOUND;
                e->srcAddr = clientFirst ? userAddress(i) : serverAddress(i);
                e->srcMask = clientFirst ? 0xFFFFFFFFu : ip("255.255.255.0");
                e->dstAddr = clientFirst ? serverAddress(i) : userAddress(i);
                e->dstMask = clientFirst ? ip("255.255.255.0") : 0xFFFFFFFFu;
                if (type == SPAD_SOURCE_OUTBOUND) {
                    bySource.push_back(e.get());
                } else if (type == SPAD_DESTINATION_OUTBOUND) {
                    byDestination.push_back(e.get());
                }
                lists.AddPolicy(std::move(e), PolicyList::GeneralInbound, true);
            }
            packets.push_back(packet("0.0.0.0", "0.0.0.0", 6, 40000, 443));
            packets.back().ip.srcAddr = userAddress(i);
            packets.back().ip.dstAddr = serverAddress(i) | htonl(9);
        }
        lists.AddPolicy(line("prax_spad 0 out 0.0.0.0/0 0.0.0.0/0 0 0-0 0-0 0.0.0.0 forward 0 0 0"),
                        PolicyList::GeneralOutbound, true);
        linear.insert(linear.end(), byDestination.begin(), byDestination.end());
        linear.insert(linear.end(), bySource.begin(), bySource.end());
        linear.push_back(lists.list(PolicyList::GeneralOutbound).back().get());
    }

    const CSPADEntry* scan(const CPacketFormat& p) const {
        for (const CSPADEntry* e : linear) {
            if (e->match(nullptr, p, 0, host.hosts)) {
                return e;
            }
        }
        return nullptr;
    }
};

void indexed(benchmark::State& state) {
    Fixture f(static_cast<uint32_t>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.lists.findOSPAD(f.packets[i]));
        i = (i + 1) % f.packets.size();
    }
}

void scanned(benchmark::State& state) {
    Fixture f(static_cast<uint32_t>(state.range(0)));
    for (const auto& p : f.packets) {
        if (f.scan(p) != f.lists.findOSPAD(p)) {
            state.SkipWithError("the scan and the lookup disagree");
            return;
        }
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.scan(f.packets[i]));
        i = (i + 1) % f.packets.size();
    }
}

}  // namespace

BENCHMARK(indexed)->Name("lookup/indexed")->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(scanned)->Name("lookup/scan")->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

int main(int argc, char** argv) {
    CryptoPluginInit();
    spdlog::drop("policies");
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratio of the indexed outbound lookup to a scan over every entry (users):\n");
    for (const auto& [key, time] : reporter.times) {
        if (key.rfind("lookup/indexed/", 0) != 0) {
            continue;
        }
        const std::string users = key.substr(15);
        const auto found = reporter.times.find("lookup/scan/" + users);
        if (found != reporter.times.end() && found->second > 0) {
            std::printf("  %-8s %8.4f\n", users.c_str(), time / found->second);
        }
    }
    CryptoPluginFini();
    return 0;
}
