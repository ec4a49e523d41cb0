#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "links/ClientControl.h"
#include "clientinfo/ClientRunningMode.h"
#include "tokens/ClientTokenManager.h"
#include "connections/ConnectionManager.h"
#include "connections/ConnectionPortsFactory.h"
#include "Utilities/Binary.h"
#include "Utilities/NonCopyable.h"

namespace grpc
{
class Server;
}

namespace quilox
{
// The client's application object: the connection manager, the client's process id for the
// agent, the PC identifier and the stop of every connection at exit. It is what the links'
// watchdogs call: their threads are stopped (the links unbound) before the manager goes.
class BaseApplication : public ClientControl, public Utilities::NonCopyable
{
public:
    using Arguments = std::map<std::string, std::string>;

    BaseApplication(Arguments arguments, ClientRunningMode mode, std::shared_ptr<ConnectionPortsFactory> links);
    // Runs onExit when it has not run.
    ~BaseApplication() override;

    virtual void connectToServer(const Zone& zone, const std::vector<Server>& servers, const std::wstring& pin) = 0;
    virtual void disconnectFromServer(std::uint8_t zone, std::uint32_t userId);
    virtual void disconnectFromAllServers();
    virtual void disconnectByZone(std::uint8_t zone, const std::string& clientMessage, const std::string& serverMessage);
    virtual void onStartup();
    virtual void onExit();
    virtual void run() = 0;
    virtual void onLogin(std::uint32_t userId, const std::string& serverIp);
    virtual void onLogout(std::uint8_t zone, std::uint32_t userId);

    void stopConnections() override;
    // Keeps the first status asked for and asks the main loop to end; returns at once.
    void endProgram(int status) override;
    std::optional<std::uint32_t> findUserIdOfZone(std::uint8_t zone) override;
    void logout(std::uint8_t zone, std::uint32_t userId) override;
    // The status the links asked the program to end with; none when they did not.
    std::optional<int> requestedExitStatus() const;

    void setPID();
    // Whether the client's gRPC service was started; waits until the start is over.
    bool waitForGrpcService();
    // Why the service did not start (empty when it did); valid once waitForGrpcService returned.
    std::string grpcServiceProblem();
    ConnectionManager& connectionManager() { return *mConnections; }
    static Utilities::Binary getPCID();
    static bool isTerminated() { return isTerminated_; }

protected:
    // Asks the program's main loop to end (as a signal does); returns at once.
    virtual void requestEnd() {}
    ConnectionPortsFactory& links() { return *mLinks; }

    ClientTokenManager& mTokens;
    Arguments mArguments;

private:
    void startClientGrpcService();
    void stopClientGrpcService();

    std::shared_ptr<ConnectionPortsFactory> mLinks;
    std::unique_ptr<ConnectionManager> mConnections;
    bool mExited = false;
    bool mBound = false;
    mutable std::mutex mEndMutex;
    std::optional<int> mRequestedStatus;
    std::unique_ptr<class ClientGrpcService> mGrpcService;
    std::mutex mGrpcMutex;
    std::condition_variable mGrpcStarted;
    // Set by the gRPC thread once the server is stored or its start failed.
    bool mGrpcStartOver = false;
    bool mGrpcStopping = false;
    std::unique_ptr<grpc::Server> mGrpcServer;
    std::string mGrpcProblem;
    std::thread mGrpcThread;

    static Utilities::Binary pcid_;
    static std::atomic<bool> isTerminated_;
};
} // namespace quilox
