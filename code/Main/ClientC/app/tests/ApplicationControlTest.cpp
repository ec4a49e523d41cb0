// The application as the links' control: an end the tunnel link asks for becomes the program's
// status (running mode 2 only), and the links are unbound while the connection manager they
// call still stands.

#include <grpcpp/create_channel.h>
#include <gtest/gtest.h>

#include "app/BaseApplication.h"
#include "links/ClientPraxConnection.h"

using namespace quilox;

namespace
{
// Links whose tunnel service is a real link to a port where nothing answers.
class SilentTunnelLinks : public ConnectionPortsFactory, public TunnelServiceLink
{
public:
    void bind(const Callbacks& callbacks) override
    {
        mode = callbacks.mode;
        control = &callbacks.control;
    }
    void unbind() override
    {
        // The manager behind the control is still there.
        control->stopConnections();
        unboundWithoutConnection = !control->findUserIdOfZone(0).has_value();
        link.reset();
        ++unbinds;
    }
    std::shared_ptr<TunnelServiceLink> tunnelService() override
    {
        return std::shared_ptr<TunnelServiceLink>(std::shared_ptr<void>(), this);
    }

    void connect() override
    {
        PraxLinkTimings timings;
        timings.retryWait = std::chrono::milliseconds(10);
        link = std::make_shared<ClientPraxConnection>(
            mode, *control,
            std::make_shared<PraxCGrpcStub>(grpc::CreateChannel("127.0.0.1:1", grpc::InsecureChannelCredentials())),
            timings);
        link->negotiate();
    }
    void removeAllPolicies() override {}
    void setPraxPort(std::uint16_t) override {}
    void addGatewaysPredefinedPolicies(const std::set<std::uint32_t>&) override {}
    void changeGatewayActivityStatus(const AddressV4&, bool) override {}

    ClientRunningMode mode = ClientRunningMode::Console;
    ClientControl* control = nullptr;
    std::shared_ptr<ClientPraxConnection> link;
    int unbinds = 0;
    bool unboundWithoutConnection = false;
};

class TestApplication : public BaseApplication
{
public:
    TestApplication(ClientRunningMode mode, std::shared_ptr<ConnectionPortsFactory> links)
        : BaseApplication({}, mode, std::move(links))
    {
    }
    void connectToServer(const Zone&, const std::vector<Server>&, const std::wstring&) override {}
    void run() override { onStartup(); }
    int ends = 0;

protected:
    void requestEnd() override { ++ends; }
};

TEST(ApplicationControlTest, AGoneTunnelServiceEndsOnlyAServiceModeProgramWithAFailureStatus)
{
    if (::getenv("QUILOX_SANDBOX") == nullptr)
        GTEST_SKIP() << "needs the sandbox's private /etc and network";
    struct Case
    {
        ClientRunningMode mode;
        std::optional<int> status;
        int ends;
    };
    for (const auto& c : {Case{ClientRunningMode::Service, 1, 1}, Case{ClientRunningMode::Console, std::nullopt, 0},
                          Case{ClientRunningMode::Normal, std::nullopt, 0}})
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        auto links = std::make_shared<SilentTunnelLinks>();
        {
            TestApplication app(c.mode, links);
            EXPECT_EQ(c.mode, links->mode);
            app.run();
            EXPECT_EQ(c.status, app.requestedExitStatus());
            EXPECT_EQ(c.ends, app.ends);
            // The first status asked for stays.
            app.endProgram(0);
            EXPECT_EQ(c.status.value_or(0), app.requestedExitStatus().value_or(-1));
            EXPECT_EQ(0, links->unbinds);
            app.onExit();
            EXPECT_EQ(1, links->unbinds);
        }
        // Unbound once, while the manager still answered.
        EXPECT_EQ(1, links->unbinds);
        EXPECT_TRUE(links->unboundWithoutConnection);
    }
    ClientTokenManager::release();
}
} // namespace
