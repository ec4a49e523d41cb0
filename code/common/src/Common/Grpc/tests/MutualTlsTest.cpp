#include "Grpc/PeerNameCheck.h"
#include "Grpc/SecureGrpcCredentials.h"
#include "HealthProbe.h"
#include "TestPki.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/health_check_service_interface.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>

namespace {

using quilox::PeerNameCheck;
using quilox::SecureGrpcCredentials;

const std::string SERVING("\x08\x01", 2);

class MutualTls : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        pki_ = new TestPki();
        pki_->makeCa("ca", "test-ca");
        pki_->makeCa("otherca", "test-ca");  // same name, different key
        pki_->makeLeaf("server", "test-server", "ca");
        pki_->makeLeaf("caller", "allowed-caller", "ca");
        pki_->makeLeaf("stranger", "other-caller", "ca");
        pki_->makeLeaf("foreign", "allowed-caller", "otherca");
        pki_->makeLeaf("foreignserver", "test-server", "otherca");
    }
    static void TearDownTestSuite() {
        delete pki_;
        pki_ = nullptr;
    }
    void SetUp() override {
        if (std::getenv("QUILOX_SANDBOX") == nullptr) {
            GTEST_SKIP() << "runs only inside the network sandbox";
        }
    }

    // Starts a server on 127.0.0.1 with the credentials of the given leaf and the check.
    std::unique_ptr<grpc::Server> startServer(const std::string& leaf, const std::string& ca, int* port) {
        grpc::EnableDefaultHealthCheckService(true);
        auto credentials = PeerNameCheck::install(
            SecureGrpcCredentials::getServerCredentials(pki_->crt(ca), pki_->key(leaf), pki_->crt(leaf)),
            {"allowed-caller", "second-caller"});
        grpc::ServerBuilder builder;
        builder.AddListeningPort("127.0.0.1:0", credentials, port);
        builder.RegisterCallbackGenericService(&unknownMethods_);
        auto server = builder.BuildAndStart();
        EXPECT_NE(nullptr, server);
        EXPECT_GT(*port, 0);
        return server;
    }

    static std::shared_ptr<grpc::Channel> channel(int port, const std::shared_ptr<grpc::ChannelCredentials>& creds) {
        return grpc::CreateChannel("127.0.0.1:" + std::to_string(port), creds);
    }
    static std::shared_ptr<grpc::ChannelCredentials> as(const std::string& leaf, const std::string& ca = "ca") {
        return SecureGrpcCredentials::getClientCredentials(pki_->crt(ca), pki_->key(leaf), pki_->crt(leaf));
    }

    grpc::CallbackGenericService unknownMethods_;  // gives the server a polled queue
    static TestPki* pki_;
};
TestPki* MutualTls::pki_ = nullptr;

TEST_F(MutualTls, ServerAdmitsOnlyVerifiedCallersWithAnAllowedName) {
    int port = 0;
    auto server = startServer("server", "ca", &port);
    ASSERT_NE(nullptr, server);

    grpc::SslCredentialsOptions rootOnly;
    rootOnly.pem_root_certs = [] {
        std::string text;
        std::ifstream in(pki_->crt("ca"));
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return text;
    }();

    struct Case {
        const char* label;
        std::shared_ptr<grpc::ChannelCredentials> credentials;
        grpc::StatusCode expected;
    };
    const Case cases[] = {
        {"allowed caller", as("caller"), grpc::StatusCode::OK},
        {"caller of the same CA with a name not allowed", as("stranger"), grpc::StatusCode::UNAUTHENTICATED},
        {"allowed name from another CA", as("foreign"), grpc::StatusCode::UNAVAILABLE},
        {"no client certificate", grpc::SslCredentials(rootOnly), grpc::StatusCode::UNAVAILABLE},
        {"plain text", grpc::InsecureChannelCredentials(), grpc::StatusCode::UNAVAILABLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string reply;
        const grpc::Status status = checkHealth(channel(port, c.credentials), &reply);
        EXPECT_EQ(c.expected, status.error_code()) << status.error_message();
        if (c.expected == grpc::StatusCode::OK) {
            EXPECT_EQ(SERVING, reply);
        }
    }
    server->Shutdown();
}

TEST_F(MutualTls, CredentialFilesLongerThanOneReadAreTakenWhole) {
    // The PEM parser skips text before a block: the CA certificate starts only after 12 kB.
    {
        std::ifstream in(pki_->crt("ca"));
        std::ofstream out(pki_->crt("paddedca"));
        for (int i = 0; i < 150; ++i) {
            out << std::string(79, 'x') << "\n";
        }
        out << in.rdbuf();
    }
    int port = 0;
    auto server = startServer("server", "paddedca", &port);
    ASSERT_NE(nullptr, server);
    std::string reply;
    EXPECT_EQ(grpc::StatusCode::OK, checkHealth(channel(port, as("caller", "paddedca")), &reply).error_code());
    EXPECT_EQ(SERVING, reply);
    server->Shutdown();
}

TEST_F(MutualTls, ClientRefusesAServerOfAnotherCa) {
    int port = 0;
    auto server = startServer("foreignserver", "ca", &port);
    ASSERT_NE(nullptr, server);
    std::string reply;
    EXPECT_EQ(grpc::StatusCode::UNAVAILABLE, checkHealth(channel(port, as("caller")), &reply).error_code());
    server->Shutdown();
}

}  // namespace
