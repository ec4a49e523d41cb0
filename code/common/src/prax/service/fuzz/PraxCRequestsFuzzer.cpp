// Arbitrary policy requests of the client to the tunnel service: client information, modern
// policies (with the wizard records they hold), advanced policies and server access policies,
// each through its reader into the service's policy lists, then the user's policies removed.
// Byte 0: bit 0 honours the request's restart flag and a stored set of system policies (at most
// every 64th input, since a restart waits for the service loop), bit 1 ends with
// removeAllPolicies. The rest is the request. The
// service runs on no driver; it reads and writes the fixed /etc/xant paths, so the target runs
// in the sandbox's private mount and network namespaces.
#include "Config/FilesPathHandler.h"
#include "service/CPRAX_Main.h"
#include "service/NetAdapterList.h"
#include "service/PraxCGrpcService.h"
#include "service/capture/PacketQueue.h"
#include "service/capture/RequestPool.h"
#include "service/packetpath/PacketProcessor.h"
#include "service/packetpath/VirtualAddresses.h"

#include <CryptoLibrary.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace {

class Addresses final : public InterfaceAddressSource {
public:
    std::vector<uint32_t> connectedIpv4(std::size_t) override { return {0x0A01A8C0}; }  // 192.168.1.10
};

struct NoAddresses : VirtualAddresses {
    void releaseUser(bool, uint32_t, uint32_t) override {}
};

struct Service {
    Service() {
        if (std::getenv("QUILOX_SANDBOX") == nullptr) {
            // The fixed paths are the machine's outside the sandbox.
            std::abort();
        }
        CryptoPluginInit();
        ::mkdir("/etc/xant", 0755);
        std::ofstream("/etc/xant/client.ini") << "[XANT]\nCPUCore = 1\n";
        std::ofstream("/etc/xant/predefined_policy.key") << "00112233445566778899aabbccddeeff\n";
        ::chmod("/etc/xant/predefined_policy.key", 0600);
        CPRAX_Main::Options options;
        options.tick = std::chrono::milliseconds(5);
        options.destroyPause = std::chrono::milliseconds(0);
        options.startGrpc = false;
        options.watchNetwork = false;
        main = std::make_unique<CPRAX_Main>(nullptr, queue, event, pool, processor, adapters, console, options);
        main->plugTunnelTables(nullptr, &addresses);
        grpc = std::make_unique<quilox::PraxCGrpcService>(*main);
        thread = std::thread([this] { main->run(); });
        while (main->passes() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    RequestPool pool;
    Event event{true};
    PacketQueue queue{event, [this](_ETH_REQUEST* request) { pool.release(request); }};
    AcceptAllPackets processor;
    Addresses adapters;
    NoAddresses addresses;
    std::ostringstream console;
    std::unique_ptr<CPRAX_Main> main;
    std::unique_ptr<quilox::PraxCGrpcService> grpc;
    std::thread thread;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Left running to the end of the process: the loop holds no file of the run's folder.
    static Service* service = new Service();
    static unsigned inputs = 0;
    static const std::string storePath = FilesPathHandler::getModernPolicyFileName();
    if (size < 1 || size > 262144) {
        return 0;
    }
    quilox::prax_c_messages::PoliciesRequest request;
    if (!request.ParseFromArray(data + 1, static_cast<int>(size - 1))) {
        return 0;
    }
    const bool mayRestart = (data[0] & 1) != 0 && inputs++ % 64 == 0;
    if (!mayRestart) {
        request.set_must_restart(false);
        // A stored set also restarts the service at the next request.
        ::unlink(storePath.c_str());
    }
    google::protobuf::Empty empty;
    service->grpc->applyPolicies(nullptr, &request, &empty);
    quilox::prax_c_messages::RemoveUserPoliciesRequest remove;
    remove.set_user_id(request.client_connection_info().user_id());
    service->grpc->removeUserPolicies(nullptr, &remove, &empty);
    if ((data[0] & 2) != 0 && inputs % 64 == 1) {
        service->grpc->removeAllPolicies(nullptr, &empty, &empty);
    }
    service->console.str("");
    return 0;
}
