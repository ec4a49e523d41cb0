// The loopback servers and channels as the programs build them, over the fixed
// credential files and ports: runs only inside the network sandbox.
#include "Config/ConfigFile.h"
#include "Config/FilesPathHandler.h"
#include "Protocol/LoopbackChannel.h"
#include "Protocol/LoopbackDeadlines.h"
#include "Protocol/LoopbackEndpoint.h"
#include "Protocol/LoopbackServerBuilder.h"
#include "TestPki.h"

#include "client.grpc.pb.h"
#include "client_agent.grpc.pb.h"
#include "grpc/health/v1/health.grpc.pb.h"
#include "prax_c.grpc.pb.h"

#include <grpc/grpc.h>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace quilox {
namespace {

namespace fs = std::filesystem;
using grpc::health::v1::HealthCheckRequest;
using grpc::health::v1::HealthCheckResponse;

// Just the exact value "1" counts. The suite overwrites credential files at fixed paths and binds
// fixed ports, so with the variable unset or different it must not touch the machine.
bool insideSandbox() {
    const char* flag = std::getenv("QUILOX_SANDBOX");
    return flag != nullptr && std::strcmp(flag, "1") == 0;
}

// Puts a key and its certificate in place as a pair. Without overwrite_existing, copy_file would
// throw when an earlier run had left a file at the target.
void install(const TestPki& pki, const std::string& name, const std::string& keyPath, const std::string& crtPath) {
    fs::copy_file(pki.key(name), keyPath, fs::copy_options::overwrite_existing);
    fs::copy_file(pki.crt(name), crtPath, fs::copy_options::overwrite_existing);
}

// Whether anything accepts a TCP connection at the address.
bool accepts(const char* ip, std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, ip, &address.sin_addr);
    // The kernel completes the connection for a listening socket, so this tells whether the port
    // is open without TLS or gRPC taking part.
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// Starts the three servers once for the whole suite and shares them through static members, as the
// ports are fixed and one set of servers can serve all tests. Outside the sandbox nothing is
// started, the pointers stay null and SetUp skips each test before its body could use them.
class LoopbackServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Returning here leaves the static pointers null, which TearDownTestSuite allows for. The
        // skipping itself is done in SetUp.
        if (!insideSandbox()) {
            return;
        }
        // A large write starts gRPC's TCP backup poller, which polls in 10 s rounds; the
        // library's final shutdown waits for the round to end. One reference of the test's
        // own keeps the library up until the process exits, so deleting the last server
        // does not wait.
        grpc_init();
        // One CA signs all five leaf certificates, and its own certificate goes to the common CA
        // path, so both ends of each connection can be checked against the same root.
        pki_ = new TestPki();
        pki_->makeCa("ca", "quilox-loopback-ca");
        for (const char* name : {"client_send", "client_receive", "prax_send", "client_agent_receive", "prax_receive"}) {
            pki_->makeLeaf(name, name, "ca");
        }
        // copy_file does not create missing directories, so this comes before the first copy.
        fs::create_directories("/etc/xant/cert");
        fs::copy_file(pki_->crt("ca"), FilesPathHandler::getCaCertificateFilePath(),
                      fs::copy_options::overwrite_existing);
        install(*pki_, "client_send", FilesPathHandler::getClientSendKeyFilePath(),
                FilesPathHandler::getClientSendCertificateFilePath());
        install(*pki_, "client_receive", FilesPathHandler::getClientReceiveKeyFilePath(),
                FilesPathHandler::getClientReceiveCertificateFilePath());
        install(*pki_, "prax_send", FilesPathHandler::getPraxSendKeyFilePath(),
                FilesPathHandler::getPraxSendCertificateFilePath());
        install(*pki_, "client_agent_receive", FilesPathHandler::getClientAgentReceiveKeyFilePath(),
                FilesPathHandler::getClientAgentReceiveCertificateFilePath());
        install(*pki_, "prax_receive", FilesPathHandler::getPraxReceiveKeyFilePath(),
                FilesPathHandler::getPraxReceiveCertificateFilePath());
        // An option file left from earlier could change the settings the servers start with, and
        // the test of the large policy request relies on the default size limit. fs::remove does
        // not treat a missing file as an error.
        fs::remove(FilesPathHandler::getOptionFileName(FilesPathHandler::CallerSide::Client));

        config_ = new ConfigFile(L"/etc/xant/client.ini");
        // The credential files have to be in place by now, as start reads them and throws when one
        // is missing. release() hands the server over to the raw static pointer, so from here on
        // TearDownTestSuite has to delete it.
        praxServer_ = LoopbackServerBuilder::start(LoopbackService::PraxC, &prax_, *config_).release();
        agentServer_ = LoopbackServerBuilder::start(LoopbackService::ClientAgent, &agent_, *config_).release();
        clientServer_ = LoopbackServerBuilder::start(LoopbackService::Client, &client_, *config_).release();
    }

    // Runs also when the setup returned early outside the sandbox. The null check and deleting
    // null pointers, which does nothing, cover that case.
    static void TearDownTestSuite() {
        for (grpc::Server* server : {praxServer_, agentServer_, clientServer_}) {
            if (server != nullptr) {
                // A deadline of now cancels calls still running instead of waiting for them. Wait
                // then returns once the shutdown is complete, and the server is deleted after
                // that.
                server->Shutdown(std::chrono::system_clock::now());
                server->Wait();
                delete server;
            }
        }
        delete config_;
        delete pki_;
    }

    void SetUp() override {
        if (!insideSandbox()) {
            // A skip in SetUp keeps the test body from running, so no test reaches the null
            // config_ or the missing servers.
            GTEST_SKIP() << "runs only inside the network sandbox (QUILOX_SANDBOX=1)";
        }
    }

    // Asks the health service of one server about a service name. The caller needs the status code
    // too: when the call fails, the response stays empty and its status reads as UNKNOWN, the
    // enum's zero value.
    static HealthCheckResponse::ServingStatus health(LoopbackService service, const std::string& name,
                                                     grpc::StatusCode* code) {
        auto stub = grpc::health::v1::Health::NewStub(LoopbackChannel::create(service));
        grpc::ClientContext context;
        // Bounds the call to 2 s, so a server that does not answer fails the test instead of
        // blocking it.
        LoopbackDeadlines::apply(context, "/grpc.health.v1.Health/Check");
        HealthCheckRequest request;
        request.set_service(name);
        HealthCheckResponse response;
        *code = stub->Check(&context, request, &response).error_code();
        return response.status();
    }

    static TestPki* pki_;
    static ConfigFile* config_;
    // A gRPC server keeps pointers to its registered services and does not own them. Static
    // storage makes these three outlive the servers deleted in TearDownTestSuite.
    static prax_c_messages::PraxC::Service prax_;
    static client_agent_messages::ClientAgent::Service agent_;
    static client_messages::Client::Service client_;
    static grpc::Server* praxServer_;
    static grpc::Server* agentServer_;
    static grpc::Server* clientServer_;
};

TestPki* LoopbackServiceTest::pki_ = nullptr;
ConfigFile* LoopbackServiceTest::config_ = nullptr;
prax_c_messages::PraxC::Service LoopbackServiceTest::prax_;
client_agent_messages::ClientAgent::Service LoopbackServiceTest::agent_;
client_messages::Client::Service LoopbackServiceTest::client_;
grpc::Server* LoopbackServiceTest::praxServer_ = nullptr;
grpc::Server* LoopbackServiceTest::agentServer_ = nullptr;
grpc::Server* LoopbackServiceTest::clientServer_ = nullptr;

TEST_F(LoopbackServiceTest, EndpointsAndHealthNames) {
    struct Case {
        LoopbackService service;
        std::uint16_t port;
        const char* name;
    };
    const Case cases[] = {
        {LoopbackService::PraxC, 1999, "quilox.prax_c_messages.PraxC"},
        {LoopbackService::ClientAgent, 2010, "quilox.client_agent_messages.ClientAgent"},
        {LoopbackService::Client, 2020, "quilox.client_messages.Client"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoopbackEndpoint::port(c.service), c.port);
        EXPECT_EQ(LoopbackEndpoint::address(c.service), "127.0.0.1:" + std::to_string(c.port));
        EXPECT_EQ(LoopbackEndpoint::serviceName(c.service), c.name);

        // Starts as something other than OK, so the OK expected below must come from the call.
        grpc::StatusCode code = grpc::StatusCode::UNKNOWN;
        EXPECT_EQ(health(c.service, c.name, &code), HealthCheckResponse::SERVING);
        EXPECT_EQ(code, grpc::StatusCode::OK);
        // Only the code matters here. The health service answers NOT_FOUND for a name it has no
        // status for, which shows that the SERVING above belongs to the name and is not a blanket
        // answer.
        health(c.service, "quilox.other.Service", &code);
        EXPECT_EQ(code, grpc::StatusCode::NOT_FOUND);

        // 127.0.0.1 only: the rest of the loopback network finds nothing there.
        EXPECT_TRUE(accepts("127.0.0.1", c.port));
        EXPECT_FALSE(accepts("127.0.0.2", c.port));
    }
}

// UNIMPLEMENTED is the success sign here. The generated base classes answer with it, so the call
// has passed the TLS handshake and reached the server, while a failed connection would give
// UNAVAILABLE.
TEST_F(LoopbackServiceTest, StubsReachTheBareServices) {
    {
        auto stub = prax_c_messages::PraxC::NewStub(LoopbackChannel::create(LoopbackService::PraxC));
        grpc::ClientContext context;
        LoopbackDeadlines::apply(context, "/quilox.prax_c_messages.PraxC/getDriverType");
        google::protobuf::Empty request;
        prax_c_messages::DriverTypeResponse response;
        EXPECT_EQ(stub->getDriverType(&context, request, &response).error_code(), grpc::StatusCode::UNIMPLEMENTED);
    }
    {
        auto stub = client_agent_messages::ClientAgent::NewStub(LoopbackChannel::create(LoopbackService::ClientAgent));
        grpc::ClientContext context;
        client_agent_messages::PidRequest request;
        request.set_pid(42);
        google::protobuf::Empty response;
        EXPECT_EQ(stub->setPID(&context, request, &response).error_code(), grpc::StatusCode::UNIMPLEMENTED);
    }
    {
        auto stub = client_messages::Client::NewStub(LoopbackChannel::create(LoopbackService::Client));
        grpc::ClientContext context;
        client_messages::DisconnectRequest request;
        client_messages::Empty response;
        EXPECT_EQ(stub->disconnect(&context, request, &response).error_code(), grpc::StatusCode::UNIMPLEMENTED);
    }
}

TEST_F(LoopbackServiceTest, TunnelServiceTakesLargePolicyRequestsByDefault) {
    prax_c_messages::PoliciesRequest request;
    messages::ModernPolicy policy;
    policy.set_source_tunnel_value(std::string(150, '1'));
    policy.set_encryption_key(std::string(128, 'k'));
    policy.set_integrity_key(std::string(128, 'k'));
    // Enough copies to pass 5 MiB. The three texts alone hold 150 + 128 + 128 = 406 bytes, so at
    // most 12914 copies are needed; the + 1 makes up for the division rounding down.
    const std::size_t count = 5u * 1024 * 1024 / policy.ByteSizeLong() + 1;
    for (std::size_t i = 0; i < count; ++i) {
        *request.mutable_modern_policies()->add_modern_policies() = policy;
    }
    // Guards the test itself: a request below 4 MiB would get through under gRPC's default too and
    // prove nothing about the setting.
    ASSERT_GT(request.ByteSizeLong(), 5u * 1024 * 1024);
    auto stub = prax_c_messages::PraxC::NewStub(LoopbackChannel::create(LoopbackService::PraxC));
    grpc::ClientContext context;
    google::protobuf::Empty response;
    // Past gRPC's 4 MiB default, within the 64 MiB default of the setting.
    EXPECT_EQ(stub->applyPolicies(&context, request, &response).error_code(), grpc::StatusCode::UNIMPLEMENTED);

    // The agent keeps gRPC's default.
    client_agent_messages::HealthCheckRulesRequest rules;
    auto* rule = rules.add_health_check_rules();
    // One 5 MiB text is enough to pass the 4 MiB default. The server refuses the message while
    // receiving it, so the status is RESOURCE_EXHAUSTED and not the UNIMPLEMENTED of the service's
    // method.
    rule->set_parameters(std::string(5u * 1024 * 1024, 'p'));
    auto agent = client_agent_messages::ClientAgent::NewStub(LoopbackChannel::create(LoopbackService::ClientAgent));
    grpc::ClientContext agentContext;
    client_agent_messages::ResultSetOfCheckRules results;
    EXPECT_EQ(agent->ApplyCheckRules(&agentContext, rules, &results).error_code(),
              grpc::StatusCode::RESOURCE_EXHAUSTED);
}

// The suite's own server still holds port 1999, so a second start on it has to throw. The exact
// text is compared because it names the address that could not be bound.
TEST_F(LoopbackServiceTest, APortAlreadyServedFailsTheStart) {
    prax_c_messages::PraxC::Service second;
    try {
        LoopbackServerBuilder::start(LoopbackService::PraxC, &second, *config_);
        FAIL() << "a second server started on the tunnel service's port";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to start gRPC server on 127.0.0.1:1999.");
    }
}

TEST_F(LoopbackServiceTest, MissingCredentialFilesFailTheStart) {
    const std::string key = FilesPathHandler::getClientReceiveKeyFilePath();
    const std::string saved = key + ".saved";
    // Moved aside rather than deleted, so the same key can be put back for the rest of the suite.
    fs::rename(key, saved);
    client_messages::Client::Service second;
    try {
        LoopbackServerBuilder::start(LoopbackService::Client, &second, *config_);
        // ADD_FAILURE lets the function go on, whereas FAIL would return from it and leave the key
        // file under its saved name.
        ADD_FAILURE() << "started without its key file";
    } catch (const std::runtime_error& e) {
        // Port 2020 is taken by the suite's server as well, so getting this message and not the
        // one about the address shows that the credentials are read before the port is bound.
        EXPECT_EQ(std::string(e.what()), "Failed to read grpc server credential: Failed to read file '" + key + "'.");
    }
    fs::rename(saved, key);
}

}  // namespace
}  // namespace quilox
