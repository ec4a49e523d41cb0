#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ClientRunningMode.h"
#include "ClientTokenManager.h"
#include "ConnectionManager.h"
#include "ConnectionPortsFactory.h"
#include "Utilities/Binary.h"
#include "Utilities/NonCopyable.h"

namespace grpc
{
class Server;
}

namespace quilox
{
// The client's application object: the connection manager, the client's process id for the
// agent, the PC identifier and the stop of every connection at exit.
class BaseApplication : public Utilities::NonCopyable
{
public:
    using Arguments = std::map<std::string, std::string>;

    BaseApplication(Arguments arguments, ClientRunningMode mode, std::shared_ptr<ConnectionPortsFactory> links);
    // Runs onExit when it has not run.
    virtual ~BaseApplication();

    virtual void connectToServer(const Zone& zone, const std::vector<Server>& servers, const std::wstring& pin) = 0;
    virtual void disconnectFromServer(std::uint8_t zone, std::uint32_t userId);
    virtual void disconnectFromAllServers();
    virtual void disconnectByZone(std::uint8_t zone, const std::string& clientMessage, const std::string& serverMessage);
    virtual void onStartup();
    virtual void onExit();
    virtual void run() = 0;
    virtual void onLogin(std::uint32_t userId, const std::string& serverIp);
    virtual void onLogout(std::uint8_t zone, std::uint32_t userId);

    void setPID();
    // Whether the client's gRPC service was started; waits until the start is over.
    bool waitForGrpcService();
    ConnectionManager& connectionManager() { return *mConnections; }
    static Utilities::Binary getPCID();
    static bool isTerminated() { return isTerminated_; }

protected:
    ClientTokenManager& mTokens;
    Arguments mArguments;

private:
    void startClientGrpcService();
    void stopClientGrpcService();

    std::shared_ptr<ConnectionPortsFactory> mLinks;
    std::unique_ptr<ConnectionManager> mConnections;
    bool mExited = false;
    std::unique_ptr<class ClientGrpcService> mGrpcService;
    std::mutex mGrpcMutex;
    std::condition_variable mGrpcStarted;
    // Set by the gRPC thread once the server is stored or its start failed.
    bool mGrpcStartOver = false;
    bool mGrpcStopping = false;
    std::unique_ptr<grpc::Server> mGrpcServer;
    std::thread mGrpcThread;

    static Utilities::Binary pcid_;
    static std::atomic<bool> isTerminated_;
};
} // namespace quilox
