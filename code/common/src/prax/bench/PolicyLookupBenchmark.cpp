// Outbound policy lookup: the lists' indexed lookup against a first-match scan over every
// entry in the same order; prints the ratio. Three shapes: many users with one protected
// network each (one list per user under each map), one user with many networks (all in one
// list under the user's address) and many general entries (the matching one last).
#include "bench/RatioReporter.h"
#include "policies/tests/PolicyTestSupport.h"

#include <CryptoLibrary.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace policytest;

namespace {

// The index is added before the conversion to network order, so it carries through the octets: 256
// gives 10.128.1.0.
uint32_t userAddress(uint32_t i) {
    return htonl(numeric("10.128.0.0") + i);
}
uint32_t serverAddress(uint32_t i) {
    return htonl(numeric("172.20.0.0") + 256 * i);
}

enum class Shape { Users, OneUser, General };

// Builds the policy lists and, beside them, a flat vector of the same outbound entries in the
// order the lookup honours. The vector holds plain pointers to entries owned by the lists, so it
// is usable only while those entries stay in place. The host is declared before the lists because
// members are constructed in that order and the lists are built from it.
struct Fixture {
    FakeHost host;
    CPolicyLists lists{host};
    std::vector<const CSPADEntry*> linear;  // every outbound entry in lookup order
    std::vector<CPacketFormat> packets;

    Fixture(Shape shape, uint32_t count) {
        host.key = PredefinedPolicyKeyBytes{};
        lists.addPredefinedClientPolicies();
        for (const auto& e : lists.list(PolicyList::HostOutbound)) {
            linear.push_back(e.get());
        }
        // Entries are created network by network but looked up group by group, so they are
        // gathered separately and joined after the loop.
        std::vector<const CSPADEntry*> byDestination, bySource, general;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t user = shape == Shape::Users ? i : 0;
            if (shape == Shape::General) {
                // A direction-1 item: from the host to one server network.
                auto e = line("prax_spad 0 out me/32 0.0.0.0/0 6 0-0 0-0 0.0.0.0 forward 0 0 0");
                e->dstAddr = serverAddress(i);
                e->dstMask = ip("255.255.255.0");
                // The pointer has to be taken before the move below empties the unique_ptr.
                general.push_back(e.get());
                lists.AddPolicy(std::move(e), PolicyList::GeneralOutbound, true);
            }
            // The four entries of one protected network of one user.
            for (uint32_t type : {SPAD_SOURCE_OUTBOUND, SPAD_SOURCE_INBOUND, SPAD_DESTINATION_INBOUND,
                                  SPAD_DESTINATION_OUTBOUND}) {
                if (shape == Shape::General) {
                    break;
                }
                auto e = std::make_unique<CSPADEntry>();
                e->type = type;
                e->userId = user + 1;
                e->action = ACTION_FORWARD;
                e->protocol = 6;
                const bool clientFirst = type == SPAD_SOURCE_OUTBOUND || type == SPAD_SOURCE_INBOUND;
                e->srcAddr = clientFirst ? userAddress(user) : serverAddress(i);
                e->srcMask = clientFirst ? 0xFFFFFFFFu : ip("255.255.255.0");
                e->dstAddr = clientFirst ? serverAddress(i) : userAddress(user);
                e->dstMask = clientFirst ? ip("255.255.255.0") : 0xFFFFFFFFu;
                // Inbound entries go into the lists as well but stay out of the scan, which models
                // outbound lookup alone.
                if (type == SPAD_SOURCE_OUTBOUND) {
                    bySource.push_back(e.get());
                } else if (type == SPAD_DESTINATION_OUTBOUND) {
                    byDestination.push_back(e.get());
                }
                lists.AddPolicy(std::move(e), PolicyList::GeneralInbound, true);
            }
            // Many users: each user's packets; otherwise only to the last network.
            if (shape == Shape::Users || i + 1 == count) {
                packets.push_back(packet("0.0.0.0", "0.0.0.0", 6, 40000, 443));
                // General entries are written for the host itself ("me"), so their packet must
                // carry one of the host's own addresses.
                packets.back().ip.srcAddr = shape == Shape::General ? host.hosts.front() : userAddress(user);
                // Sets the last octet to 9, an address inside the /24: network 0 gives 172.20.0.9.
                packets.back().ip.dstAddr = serverAddress(i) | htonl(9);
            }
        }
        // This catch-all matches any address and protocol, so it must come after the general
        // entries; the last line of the constructor relies on finding it at the back of its list.
        lists.AddPolicy(line("prax_spad 0 out 0.0.0.0/0 0.0.0.0/0 0 0-0 0-0 0.0.0.0 forward 0 0 0"),
                        PolicyList::GeneralOutbound, true);
        // The scan stops at the first match, so this order decides its answer: predefined entries,
        // then destination, source and general ones, then the catch-all.
        linear.insert(linear.end(), byDestination.begin(), byDestination.end());
        linear.insert(linear.end(), bySource.begin(), bySource.end());
        linear.insert(linear.end(), general.begin(), general.end());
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

// The fixture is built outside the timed loop. Going round the packets makes the many-user shape
// ask for a different user each time, while the other shapes have a single packet.
void indexed(benchmark::State& state, Shape shape) {
    Fixture f(shape, static_cast<uint32_t>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.lists.findOSPAD(f.packets[i]));
        i = (i + 1) % f.packets.size();
    }
}

// Before timing, each packet is run through both methods and must give the same entry, so that the
// ratio compares equal answers. With 10000 users that means 10000 scans over more than 20000
// entries before the first measurement.
void scanned(benchmark::State& state, Shape shape) {
    Fixture f(shape, static_cast<uint32_t>(state.range(0)));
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

// The indexed and scan names must match after their prefix, and so must their arguments, because
// the ratio table pairs the runs by that remainder.
BENCHMARK_CAPTURE(indexed, users, Shape::Users)->Name("lookup/indexed/users")->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK_CAPTURE(scanned, users, Shape::Users)->Name("lookup/scan/users")->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK_CAPTURE(indexed, one_user, Shape::OneUser)->Name("lookup/indexed/one-user")->Arg(1)->Arg(1000)->Arg(10000);
BENCHMARK_CAPTURE(scanned, one_user, Shape::OneUser)->Name("lookup/scan/one-user")->Arg(1)->Arg(1000)->Arg(10000);
BENCHMARK_CAPTURE(indexed, general, Shape::General)->Name("lookup/indexed/general")->Arg(1)->Arg(1000)->Arg(10000);
BENCHMARK_CAPTURE(scanned, general, Shape::General)->Name("lookup/scan/general")->Arg(1)->Arg(1000)->Arg(10000);

int main(int argc, char** argv) {
    CryptoPluginInit();
    spdlog::drop("policies");
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratio of the indexed outbound lookup to a scan over every entry (shape/count):\n");
    for (const auto& [key, time] : reporter.times) {
        // Searching backwards from position 0 can only match at the start, which makes this a
        // prefix test.
        if (key.rfind("lookup/indexed/", 0) != 0) {
            continue;
        }
        // The prefix is 15 characters long, so "lookup/indexed/users/1000" leaves "users/1000".
        const std::string shape = key.substr(15);
        const auto found = reporter.times.find("lookup/scan/" + shape);
        // The partner may be absent, for instance when a filter selected only some benchmarks;
        // then no row is printed. A ratio below 1 means the index was faster.
        if (found != reporter.times.end() && found->second > 0) {
            std::printf("  %-16s %8.4f\n", shape.c_str(), time / found->second);
        }
    }
    CryptoPluginFini();
    return 0;
}
