// The PraxC methods on a service object in the sandbox (fixed /etc/xant paths), called
// directly; the gRPC transport and its peer check are in the namespace test.
#include "policies/PolicyAlgorithms.h"
#include "policies/PolicyLists.h"
#include "policies/SystemPolicyRepository.h"
#include "service/CPRAX_Main.h"
#include "service/ListsPolicyLookup.h"
#include "service/NetAdapterList.h"
#include "service/PraxCGrpcService.h"
#include "service/capture/FilterDriver.h"
#include "service/capture/PacketQueue.h"
#include "service/capture/RequestPool.h"
#include "service/packetpath/VirtualAddresses.h"

#include <CryptoLibrary.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>

namespace {

using quilox::prax_c_messages::PoliciesRequest;
using quilox::prax_c_messages::ServerAccessPolicy;

// The result is in network byte order, as the policy messages and entries hold their addresses.
uint32_t ip(const char* text) {
    return inet_addr(text);
}

class Addresses final : public InterfaceAddressSource {
public:
    std::vector<uint32_t> connectedIpv4(std::size_t) override { return {ip("192.168.1.10")}; }
};

// Keeps the arguments of each release call, so a case can check which client address was given
// back when a user is removed.
struct RecordingAddresses : VirtualAddresses {
    std::vector<std::tuple<bool, uint32_t, uint32_t>> released;
    void releaseUser(bool release, uint32_t second, uint32_t address) override {
        released.emplace_back(release, second, address);
    }
};

class PraxCTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("QUILOX_SANDBOX") == nullptr) {
            GTEST_SKIP() << "writes /etc/xant; runs only inside the sandbox";
        }
        // A service that ran finishes the cipher library when it stops; each case starts it.
        CryptoPluginInit();
        mkdir("/etc/xant", 0755);
        std::ofstream("/etc/xant/client.ini") << "[XANT]\nCPUCore = 2\n";
        CPRAX_Main::Options options;
        options.tick = std::chrono::milliseconds(5);
        options.destroyPause = std::chrono::milliseconds(0);
        options.startGrpc = false;
        options.watchNetwork = false;
        // No driver is passed, since these cases look at policy lists and restarts, not at packet
        // verdicts.
        service = std::make_unique<CPRAX_Main>(nullptr, queue, event, pool, processor, adapters, console, options);
        service->plugTunnelTables(nullptr, &addresses);
        grpc = std::make_unique<quilox::PraxCGrpcService>(*service);
    }
    // Called only by cases that count passes or need a restart. The others work on the policy
    // lists of a service that never runs.
    void start() {
        thread = std::thread([this] { service->run(); });
        while (service->passes() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void TearDown() override {
        // A joinable thread means that start() was called. After a skip there is neither a thread
        // nor a service, and the resets below do nothing.
        if (thread.joinable()) {
            service->Stop_Thread();
            thread.join();
        }
        // The gRPC object was built on a reference to the service, so it has to go first.
        grpc.reset();
        service.reset();
    }

    static ServerAccessPolicy server(uint32_t action, uint32_t spi, uint32_t gatewayPort = 4500) {
        ServerAccessPolicy policy;
        policy.set_server_ip(ip("10.1.0.0"));
        policy.set_server_subnet_mask(ip("255.255.0.0"));
        // Wider than a protocol number on purpose of the check below: the entries keep the low
        // eight bits, 0x11, which is UDP.
        policy.set_protocol(0x111);
        policy.set_first_spi(spi);
        policy.set_start_port(1000);
        policy.set_end_port(2000);
        policy.set_action_type(action);
        policy.set_gateway_access_ip(ip("192.168.1.1"));
        policy.set_gateway_access_port(gatewayPort);
        // The key lengths match the algorithms used in request(): 20 bytes for SHA-1 and 16 for
        // AES-128. Each direction has its own letters, so swapped keys would differ.
        policy.set_input_hash_key(std::string(20, 'h'));
        policy.set_input_encryption_key(std::string(16, 'e'));
        policy.set_output_hash_key(std::string(20, 'H'));
        policy.set_output_encryption_key(std::string(16, 'E'));
        return policy;
    }
    static PoliciesRequest request(uint32_t user, const char* client, uint32_t spi) {
        PoliciesRequest r;
        auto* info = r.mutable_client_connection_info();
        info->set_client_ip(ip(client));
        info->set_user_id(user);
        // The connected and the received server address are equal, so no address in the policy
        // gets replaced; the translated case sets them apart itself.
        info->set_connected_server_ip(ip("192.168.1.1"));
        info->set_received_server_ip(ip("192.168.1.1"));
        *r.mutable_server_access_policies()->add_server_access_policies() =
            server(policyAlgorithmId("sha1") << 16 | policyAlgorithmId("aes"), spi);
        return r;
    }
    grpc::Status apply(const PoliciesRequest& r) {
        // Calls the method directly with no server context; the reply has no content, so the
        // status is all that counts.
        google::protobuf::Empty empty;
        return grpc->applyPolicies(nullptr, &r, &empty);
    }

    RequestPool pool;
    Event event{true};
    PacketQueue queue{event, [this](_ETH_REQUEST* request) { pool.release(request); }};
    AcceptAllPackets processor;
    Addresses adapters;
    RecordingAddresses addresses;
    std::ostringstream console;
    std::unique_ptr<CPRAX_Main> service;
    std::unique_ptr<quilox::PraxCGrpcService> grpc;
    std::thread thread;
};

// One server policy becomes four entries, in the type order 3, 1, 5, 7. Entries 0 and 2 take the
// policy's action and mirror each other, with the server as destination in one and as source in
// the other; entries 1 and 3 forward whatever the action is.
TEST_F(PraxCTest, ServerAccessPolicyGivesFourEntries) {
    const uint32_t apply = policyAlgorithmId("sha1") << 16 | policyAlgorithmId("aes");
    struct Case {
        const char* what;
        uint32_t action;
        EAction first, third;
    };
    const Case cases[] = {
        {"forward", 0, ACTION_FORWARD, ACTION_FORWARD},
        {"reject", 0xFFFFFFFF, ACTION_REJECT, ACTION_REJECT},
        {"apply", apply, ACTION_APPLY, ACTION_APPLY},
    };
    CClientPolicy& policy = grpc->clientPolicy();
    policy.clientAddress = ip("192.168.1.10");
    policy.userId = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto entries = policy.simpleEntries(server(c.action, 300));
        ASSERT_EQ(entries.size(), 4u);
        const uint32_t types[] = {3, 1, 5, 7};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(entries[i]->type, types[i]);
            EXPECT_EQ(entries[i]->userId, 9u);
            EXPECT_EQ(entries[i]->protocol, 0x11u);
            EXPECT_EQ(entries[i]->vipWord, 0xFFFFFFFFu);
        }
        EXPECT_EQ(entries[0]->action, c.first);
        EXPECT_EQ(entries[2]->action, c.third);
        EXPECT_EQ(entries[1]->action, ACTION_FORWARD);
        EXPECT_EQ(entries[3]->action, ACTION_FORWARD);
        // Algorithms are taken from the action word only when it names them. Forward and reject
        // leave both at 0, although 0xFFFFFFFF has bits in the same places.
        const bool keyed = c.action == apply;
        EXPECT_EQ(entries[0]->hashAlg, keyed ? policyAlgorithmId("sha1") : 0u);
        EXPECT_EQ(entries[2]->cipherAlg, keyed ? policyAlgorithmId("aes") : 0u);
        // Ports arrive in host order and are stored in network order.
        EXPECT_EQ(entries[0]->dstPortFrom, htons(1000));
        EXPECT_EQ(entries[0]->dstPortTo, htons(2000));
        EXPECT_EQ(entries[2]->srcPortFrom, htons(1000));
        EXPECT_EQ(entries[0]->sa.spi, 300u);
        // One policy uses two SPIs, the given one for entry 0 and the next for entry 2: 300 leads
        // to 301. Callers must leave a gap of two between policies.
        EXPECT_EQ(entries[2]->sa.spi, 301u);
        EXPECT_EQ(entries[0]->sa.ip.dstAddr, ip("192.168.1.1"));
        EXPECT_EQ(entries[0]->sa.udp.dstPort, htons(4500));
        EXPECT_EQ(entries[2]->sa.udp.srcPort, htons(4500));
        EXPECT_EQ(entries[0]->sa.udp.srcPort, htons(999));
    }
    // Gateway port 0: the tunnel port; a bound of 0xFFFFFFFF stays as it is.
    ServerAccessPolicy open = server(0, 300, 0);
    // This value means an open bound and must skip the byte order conversion, because htons would
    // cut it to 0xFFFF, an ordinary port.
    open.set_start_port(0xFFFFFFFF);
    const auto entries = policy.simpleEntries(open);
    EXPECT_EQ(entries[0]->sa.udp.dstPort, htons(999));
    EXPECT_EQ(entries[2]->sa.udp.srcPort, htons(999));
    EXPECT_EQ(entries[0]->dstPortFrom, 0xFFFFFFFFu);
}

TEST_F(PraxCTest, AddressTranslatedServerIsReplacedByTheOneReached) {
    CClientPolicy& policy = grpc->clientPolicy();
    policy.clientAddress = ip("192.168.1.10");
    policy.receivedServerAddress = ip("10.9.9.9");
    policy.connectedServerAddress = ip("203.0.113.5");
    ServerAccessPolicy behind = server(0, 300);
    behind.set_server_ip(ip("10.9.9.9"));
    // A full mask makes the protected server a single host, the same one as the gateway.
    behind.set_server_subnet_mask(0xFFFFFFFF);
    behind.set_gateway_access_ip(ip("10.9.9.9"));
    const auto entries = policy.simpleEntries(behind);
    EXPECT_EQ(entries[0]->dstAddr, ip("203.0.113.5"));
    EXPECT_EQ(entries[0]->outerDst, ip("203.0.113.5"));
    EXPECT_EQ(entries[0]->sa.ip.dstAddr, ip("203.0.113.5"));
    EXPECT_EQ(entries[2]->srcAddr, ip("203.0.113.5"));
}

TEST_F(PraxCTest, ApplyPoliciesAddsToTheRunningLists) {
    // A request with no client information succeeds and leaves the client address unset.
    EXPECT_TRUE(apply(PoliciesRequest()).ok());
    EXPECT_EQ(grpc->clientPolicy().clientAddress, 0u);
    ASSERT_TRUE(apply(request(5, "192.168.1.10", 600)).ok());
    CPolicyLists& lists = service->policies();
    // The request's first SPI is 600, so 601 belongs to the entry of type 5 made from the same
    // policy.
    ASSERT_NE(lists.findSPI(601), nullptr);
    EXPECT_EQ(lists.findSPI(601)->type, 5u);
    EXPECT_EQ(lists.mapSize(3), 1u);
}

TEST_F(PraxCTest, OverLongPacketsAreLookedUpInTheInboundEntries) {
    ListsPolicyLookup lookup;
    // Before a service is attached the lookup has no lists to search and answers None.
    EXPECT_EQ(lookup.lookup(ip("10.1.2.3"), ip("192.168.1.10")), PacketPolicyLookup::Match::None);
    lookup.attach(service.get());
    // Looked up by addresses alone: the entries must not restrict the protocol.
    PoliciesRequest any = request(5, "192.168.1.10", 600);
    any.mutable_server_access_policies()->mutable_server_access_policies(0)->set_protocol(0);
    any.mutable_server_access_policies()->mutable_server_access_policies(0)->set_start_port(0);
    any.mutable_server_access_policies()->mutable_server_access_policies(0)->set_end_port(0);
    ASSERT_TRUE(apply(any).ok());
    struct Case {
        const char* source;
        const char* destination;
        PacketPolicyLookup::Match match;
    };
    for (const Case& c : {Case{"10.1.2.3", "192.168.1.10", PacketPolicyLookup::Match::Protected},
                          Case{"192.168.1.10", "10.1.2.3", PacketPolicyLookup::Match::Forward},
                          Case{"10.200.0.1", "192.168.1.10", PacketPolicyLookup::Match::None}}) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(lookup.lookup(ip(c.source), ip(c.destination)), c.match);
    }
}

// Both callers go through the same client policy object, which holds one client address and one
// user id at a time. If two calls mixed, entries of one user would carry the other's address or
// id.
TEST_F(PraxCTest, OverlappingApplyCallsKeepEachUsersAddresses) {
    auto caller = [this](uint32_t user, const char* client, uint32_t spi) {
        for (int i = 0; i < 40; ++i) {
            // The step of two leaves room for the pair of SPIs each policy takes. User 1 covers
            // 1000 to 1079 and user 2 covers 5000 to 5079, so the ranges never meet.
            EXPECT_TRUE(apply(request(user, client, spi + 2 * static_cast<uint32_t>(i))).ok());
        }
    };
    std::thread a(caller, 1, "192.168.1.10", 1000);
    std::thread b(caller, 2, "192.168.1.20", 5000);
    a.join();
    b.join();
    CPolicyLists& lists = service->policies();
    for (const auto& [user, client] : {std::pair{1u, "192.168.1.10"}, std::pair{2u, "192.168.1.20"}}) {
        const SpadList* entries = lists.findIpSpad(SPAD_SOURCE_OUTBOUND, ip(client));
        ASSERT_NE(entries, nullptr);
        // Looked up by client address, all 40 calls must have left an entry; a smaller number
        // would mean that one call overwrote another's.
        EXPECT_EQ(entries->size(), 40u);
        for (const auto& entry : *entries) {
            EXPECT_EQ(entry->userId, user);
        }
    }
}

TEST_F(PraxCTest, GatewayResetAndUserRemoval) {
    ASSERT_TRUE(apply(request(5, "192.168.1.10", 600)).ok());
    CPolicyLists& lists = service->policies();
    // Moves the sequence away from its initial value, so that the reset to 0 can be seen.
    lists.findSPI(601)->sa.sequence = 50;
    quilox::prax_c_messages::GatewayActivityRequest gateway;
    // This message takes the gateway address in host order, unlike the policy messages, so the
    // network-order value is turned around.
    gateway.set_access_ip(ntohl(ip("192.168.1.1")));
    gateway.set_port(4500);
    gateway.set_is_active(false);
    google::protobuf::Empty empty;
    ASSERT_TRUE(grpc->changeGatewayActivityStatus(nullptr, &gateway, &empty).ok());
    EXPECT_EQ(lists.findSPI(601)->sa.sequence, 0u);

    quilox::prax_c_messages::RemoveUserPoliciesRequest remove;
    remove.set_user_id(5);
    ASSERT_TRUE(grpc->removeUserPolicies(nullptr, &remove, &empty).ok());
    EXPECT_EQ(lists.findSPI(601), nullptr);
    ASSERT_FALSE(addresses.released.empty());
    // Removing the user also gives back the client address, besides deleting the entries.
    EXPECT_EQ(addresses.released.back(), std::make_tuple(true, 0u, ip("192.168.1.10")));
    remove.set_user_id(77);
    // Removing a user without policies is not an error.
    EXPECT_TRUE(grpc->removeUserPolicies(nullptr, &remove, &empty).ok());
}

TEST_F(PraxCTest, SetPraxPortRestartsOnlyForANewPort) {
    {
        std::ofstream key("/etc/xant/predefined_policy.key");
        key << "00112233445566778899aabbccddeeff\n";
    }
    chmod("/etc/xant/predefined_policy.key", 0600);
    start();
    google::protobuf::Empty empty;
    quilox::prax_c_messages::PraxPortRequest port;
    // 999 is already the port in use, so the call must not restart the service, yet it does add
    // the predefined policies.
    port.set_port(999);
    const uint64_t before = service->passes();
    ASSERT_TRUE(grpc->setPraxPort(nullptr, &port, &empty).ok());
    EXPECT_EQ(service->passes(), before);
    const std::size_t predefined = service->policies().list(PolicyList::HostInbound).size() +
                                   service->policies().list(PolicyList::GeneralInbound).size();
    EXPECT_GT(predefined, 0u);
    ASSERT_TRUE(grpc->setPraxPort(nullptr, &port, &empty).ok());
    // The same call again must not add a second set, so the sum stays where it was.
    EXPECT_EQ(service->policies().list(PolicyList::HostInbound).size() +
                  service->policies().list(PolicyList::GeneralInbound).size(),
              predefined);

    port.set_port(0x10000 + 1234);  // the low 16 bits
    ASSERT_TRUE(grpc->setPraxPort(nullptr, &port, &empty).ok());
    // 0x10000 + 1234 is cut to 1234, which differs from 999 and costs one restart.
    EXPECT_EQ(service->passes(), before + 1);
    // The running service holds this setting in network byte order, while loadXantConfigFile()
    // yields it in host order.
    EXPECT_EQ(service->settings().PraxPort, htons(1234));
    // A restart for a new port puts the predefined policies back, whereas removeAllPolicies()
    // below restarts without them.
    EXPECT_TRUE(service->predefinedPoliciesAdded);

    ASSERT_TRUE(grpc->removeAllPolicies(nullptr, &empty, &empty).ok());
    EXPECT_EQ(service->passes(), before + 2);
    EXPECT_EQ(service->settings().PraxPort, htons(1234));  // kept over the restart
    EXPECT_FALSE(service->predefinedPoliciesAdded);
}

// Counts the host lists of both directions, so a set added twice would show as a doubled number.
std::size_t builtInEntries(CPRAX_Main& service) {
    return service.policies().list(PolicyList::HostInbound).size() +
           service.policies().list(PolicyList::HostOutbound).size();
}

TEST_F(PraxCTest, PredefinedPoliciesAreAddedOnceTheirKeyIsThere) {
    // Without the key the call still succeeds but adds nothing. The flag must stay false, or the
    // later calls would take the policies as present and never add them.
    std::remove("/etc/xant/predefined_policy.key");
    start();
    google::protobuf::Empty empty;
    quilox::prax_c_messages::PraxPortRequest port;
    port.set_port(999);
    ASSERT_TRUE(grpc->setPraxPort(nullptr, &port, &empty).ok());
    EXPECT_EQ(builtInEntries(*service), 0u);
    EXPECT_FALSE(service->predefinedPoliciesAdded);

    // A key installed afterwards is used by the next call, and only once.
    {
        std::ofstream key("/etc/xant/predefined_policy.key");
        key << "00112233445566778899aabbccddeeff\n";
    }
    chmod("/etc/xant/predefined_policy.key", 0600);
    // The first round adds the ten entries and the second must find them there and leave the
    // number alone.
    for (int call = 0; call < 2; ++call) {
        ASSERT_TRUE(grpc->setPraxPort(nullptr, &port, &empty).ok());
        EXPECT_EQ(builtInEntries(*service), 10u) << call;
        EXPECT_TRUE(service->predefinedPoliciesAdded);
    }
    // A restart asked for by the client adds them again, once.
    PoliciesRequest restart;
    restart.set_must_restart(true);
    ASSERT_TRUE(apply(restart).ok());
    EXPECT_EQ(builtInEntries(*service), 10u);
    ASSERT_TRUE(grpc->setPraxPort(nullptr, &port, &empty).ok());
    EXPECT_EQ(builtInEntries(*service), 10u);
}

// Numbers the policies upwards from firstId, so 42 with a count of 2 gives the ids 42 and 43.
PoliciesRequest systemPolicies(uint32_t firstId, int count) {
    PoliciesRequest request;
    for (int i = 0; i < count; ++i) {
        auto* policy = request.mutable_modern_policies()->add_modern_policies();
        policy->set_policy_id(firstId + static_cast<uint32_t>(i));
        policy->set_apply_time(0);
    }
    return request;
}

// Reads through a new repository object, so the ids come from the store itself and not from
// anything the service remembers.
std::vector<uint32_t> storedIds() {
    std::vector<uint32_t> ids;
    for (const quilox::ModernPolicy& policy : SystemPolicyRepository().read()) {
        ids.push_back(policy.policy_id);
    }
    return ids;
}

// Follows the pass counter to tell the cases apart: a required restart costs one pass, deleting a
// stored set costs one, and a login that finds the store empty and brings no policies costs none.
TEST_F(PraxCTest, StoredSystemPoliciesOutliveARequiredRestartAndGoWithTheNextLogin) {
    quilox::ModernPolicy earlier;
    earlier.policy_id = 41;
    // Stored before the start, as if left over from an earlier login.
    ASSERT_TRUE(SystemPolicyRepository().write({earlier}));
    start();
    const uint64_t before = service->passes();
    // A required restart keeps the stored set: the restart applies it again.
    PoliciesRequest restart;
    restart.set_must_restart(true);
    ASSERT_TRUE(apply(restart).ok());
    EXPECT_EQ(service->passes(), before + 1);
    EXPECT_EQ(storedIds(), std::vector<uint32_t>{41});

    // Without one, the stored set is deleted (a restart) and this login's set is stored.
    ASSERT_TRUE(apply(systemPolicies(42, 2)).ok());
    EXPECT_EQ(service->passes(), before + 2);
    EXPECT_EQ(storedIds(), (std::vector<uint32_t>{42, 43}));
    // A login without system policies restarts once more and leaves none; then no restart.
    ASSERT_TRUE(apply(PoliciesRequest()).ok());
    EXPECT_EQ(service->passes(), before + 3);
    EXPECT_TRUE(storedIds().empty());
    ASSERT_TRUE(apply(PoliciesRequest()).ok());
    EXPECT_EQ(service->passes(), before + 3);
}

// A tmpfs of its own over /etc/xant for one case, taken away again at the end.
class OwnEtcXant {
public:
    OwnEtcXant(unsigned long flags, const std::string& options) {
        // The mount hides what /etc/xant held before, client.ini included, until it is taken away.
        // A failed mount leaves the flag false, so the destructor does not unmount something that
        // belongs to others.
        mounted_ = ::mount("quilox-xant", "/etc/xant", "tmpfs", flags, options.c_str()) == 0;
    }
    ~OwnEtcXant() {
        if (mounted_) {
            ::umount2("/etc/xant", MNT_DETACH);
        }
    }
    bool mounted() const { return mounted_; }

private:
    bool mounted_ = false;
};

// Writes until the file system is full.
void fill(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    // A short write still counts as progress; the loop ends when a write stores nothing, which is
    // how a full file system answers.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // The order of a directory iterator is unspecified, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(PraxCTest, AStoreThatCannotBeWrittenEndsApplyWithInternalAndLeavesNoStore) {
    start();
    struct Case {
        const char* what;
        unsigned long flags;
        bool storedBefore;
    };
    for (const Case& c : {Case{"full", 0, true}, Case{"read-only", MS_RDONLY, false}}) {
        SCOPED_TRACE(c.what);
        // Lives for one round of the loop, so the next case and the final request find the mount
        // gone.
        OwnEtcXant etc(c.flags, "size=64k,mode=0755");
        ASSERT_TRUE(etc.mounted());
        std::vector<std::string> others;
        if (c.storedBefore) {
            quilox::ModernPolicy earlier;
            earlier.policy_id = 41;
            // Must be written before the filler, which leaves no space for it. The read-only case
            // cannot store anything beforehand and starts with an empty folder.
            ASSERT_TRUE(SystemPolicyRepository().write({earlier}));
            fill("/etc/xant/filler");
            others.push_back("filler");
        }
        // Ten records need more room than the earlier set leaves when it is deleted.
        const grpc::Status status = apply(systemPolicies(50, 10));
        EXPECT_EQ(status.error_code(), grpc::StatusCode::INTERNAL);
        EXPECT_NE(status.error_message().find("The system policies could not be stored"), std::string::npos)
            << status.error_message();
        // The earlier set is gone too: a failed store must not leave old policies behind that a
        // later restart would apply again.
        EXPECT_EQ(namesIn("/etc/xant"), others) << "no store and no temporary file is left";
    }
    // On a writable /etc/xant the same request is kept.
    ASSERT_TRUE(apply(systemPolicies(50, 10)).ok());
    EXPECT_EQ(storedIds().size(), 10u);
}

}  // namespace
