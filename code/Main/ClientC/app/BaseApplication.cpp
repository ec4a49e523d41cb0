#include "app/BaseApplication.h"

#include <unistd.h>

#include <exception>

#include "Config/ConfigFile.h"
#include "Config/LogRouter.h"
#include "Config/Loggable.h"
#include "tokens/ClientCurrentToken.h"
#include "app/ClientGrpcService.h"
#include "PCID/PCID.h"
#include "Protocol/LoopbackServerBuilder.h"

namespace quilox
{
Utilities::Binary BaseApplication::pcid_;
std::atomic<bool> BaseApplication::isTerminated_{false};

BaseApplication::BaseApplication(Arguments arguments, ClientRunningMode mode,
                                 std::shared_ptr<ConnectionPortsFactory> links)
    : mTokens(ClientTokenManager::instance()), mArguments(std::move(arguments)), mLinks(std::move(links))
{
    ConnectionManager::Setup setup;
    setup.mode = mode;
    setup.links = mLinks;
    setup.token = std::make_shared<ClientCurrentToken>(mTokens);
    auto& tokens = mTokens;
    setup.logoutToken = [&tokens] {
        std::lock_guard<std::recursive_mutex> lock(tokens.getMutex());
        tokens.getCurrentToken()->logout();
    };
    try
    {
        pcid_ = PCIDLib::PCID().generatePCID();
    }
    catch (const std::exception& e)
    {
        Loggable::printLogInFile(spdlog::level::err, std::string("The PC identifier cannot be built: ") + e.what());
    }
    setup.clientInfo = ClientInfoSources::system(
        std::string(reinterpret_cast<const char*>(pcid_.data()), pcid_.length()));
    mConnections = std::make_unique<ConnectionManager>(configInstance(), std::move(setup));
    mConnections->setLoginNotification([this](std::uint32_t userId, const std::string& ip) { onLogin(userId, ip); });
    mConnections->setLogoutNotification([this](std::uint8_t zone, std::uint32_t userId) { onLogout(zone, userId); });
    mGrpcService = std::make_unique<ClientGrpcService>(
        [this](std::uint8_t zone, const std::string& clientMessage, const std::string& serverMessage) {
            disconnectByZone(zone, clientMessage, serverMessage);
        });
    mLinks->bind({mode, *this, *mConnections, *mConnections});
    mBound = true;
    mGrpcThread = std::thread([this] { startClientGrpcService(); });
    setPID();
}

void BaseApplication::startClientGrpcService()
{
    std::unique_ptr<grpc::Server> server;
    std::string problem;
    try
    {
        server = LoopbackServerBuilder::start(LoopbackService::Client, mGrpcService.get(), configInstance());
    }
    catch (const std::exception& e)
    {
        problem = std::string("The client's gRPC service cannot start: ") + e.what();
        writeLogLine(spdlog::level::err, problem);
    }
    grpc::Server* running = nullptr;
    {
        std::lock_guard<std::mutex> lock(mGrpcMutex);
        mGrpcServer = std::move(server);
        mGrpcProblem = std::move(problem);
        mGrpcStartOver = true;
        if (!mGrpcStopping)
            running = mGrpcServer.get();
        else if (mGrpcServer)
            mGrpcServer->Shutdown();
    }
    mGrpcStarted.notify_all();
    if (running != nullptr)
        running->Wait();
}

bool BaseApplication::waitForGrpcService()
{
    std::unique_lock<std::mutex> lock(mGrpcMutex);
    mGrpcStarted.wait(lock, [this] { return mGrpcStartOver; });
    return mGrpcServer != nullptr;
}

std::string BaseApplication::grpcServiceProblem()
{
    std::lock_guard<std::mutex> lock(mGrpcMutex);
    return mGrpcProblem;
}

void BaseApplication::stopClientGrpcService()
{
    {
        std::unique_lock<std::mutex> lock(mGrpcMutex);
        mGrpcStopping = true;
        // The server may still be on its way: shut down what was stored, or let the thread do it.
        if (mGrpcStartOver && mGrpcServer)
            mGrpcServer->Shutdown();
    }
    if (mGrpcThread.joinable())
        mGrpcThread.join();
    mGrpcServer.reset();
}

BaseApplication::~BaseApplication()
{
    try
    {
        if (!mExited)
            BaseApplication::onExit();
    }
    catch (...)
    {
    }
    isTerminated_ = true;
}

void BaseApplication::setPID()
{
    try
    {
        mLinks->clientPidReporter()->setPID(static_cast<std::int32_t>(::getpid()));
    }
    catch (const std::exception& e)
    {
        writeLogLine(spdlog::level::err,
                     Loggable::message(std::string("Failed to set client PID: ") + e.what(), 0, 0, 255));
    }
}

void BaseApplication::stopConnections() { mConnections->stopConnections(); }

void BaseApplication::endProgram(int status)
{
    {
        std::lock_guard<std::mutex> lock(mEndMutex);
        if (!mRequestedStatus)
            mRequestedStatus = status;
    }
    requestEnd();
}

std::optional<int> BaseApplication::requestedExitStatus() const
{
    std::lock_guard<std::mutex> lock(mEndMutex);
    return mRequestedStatus;
}

std::optional<std::uint32_t> BaseApplication::findUserIdOfZone(std::uint8_t zone)
{
    try
    {
        return mConnections->findUserIDFromConnection(zone);
    }
    catch (const std::runtime_error&)
    {
        return std::nullopt;
    }
}

void BaseApplication::logout(std::uint8_t zone, std::uint32_t userId) { mConnections->logout(zone, userId); }

void BaseApplication::disconnectFromServer(std::uint8_t, std::uint32_t) {}

void BaseApplication::disconnectFromAllServers() { mConnections->stopConnections(); }

void BaseApplication::disconnectByZone(std::uint8_t zone, const std::string& clientMessage,
                                       const std::string& serverMessage)
{
    try
    {
        StopConnectionParams params;
        params.zone = zone;
        params.userId = mConnections->findUserIDFromConnection(zone);
        params.removePolicies = true;
        params.sendLogout = true;
        params.message = clientMessage;
        params.logoutReason = serverMessage;
        params.type = 39;
        mConnections->stopConnection(params);
    }
    catch (const std::exception& e)
    {
        writeLogLine(spdlog::level::err, std::string("Disconnect By Zone :"));
        writeLogLine(spdlog::level::err, std::string(e.what()));
    }
}

void BaseApplication::onStartup()
{
    try
    {
        mConnections->onStartup();
    }
    catch (const std::exception& e)
    {
        writeLogLine(spdlog::level::err, std::string("The tunnel service cannot be reached: ") + e.what());
    }
}

void BaseApplication::onExit()
{
    mExited = true;
    stopClientGrpcService();
    mConnections->stopConnections();
    // The links' threads call the manager: they end before it goes.
    if (mBound)
    {
        mBound = false;
        mLinks->unbind();
    }
    isTerminated_ = true;
}

void BaseApplication::onLogin(std::uint32_t, const std::string&) {}
void BaseApplication::onLogout(std::uint8_t, std::uint32_t) {}

Utilities::Binary BaseApplication::getPCID() { return pcid_; }
} // namespace quilox
