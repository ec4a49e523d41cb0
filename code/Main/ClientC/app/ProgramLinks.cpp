/*
 * Makes the links the program shares and hands them out as shared pointers. bind() comes first: it
 * creates keep-alive and the session, while the tunnel and agent links wait for their first
 * caller. One mutex guards the members. It is held to look up or create a link, but not while a
 * link is used or stopped, because the links' threads may call back into this class.
 */
#include "app/ProgramLinks.h"

#include <Poco/Exception.h>

#include "links/ClientSession.h"
#include "Config/LogRouter.h"
#include "Config/Loggable.h"
#include "keepalive/KeepAliveSettings.h"
#include "Protocol/LoopbackChannel.h"

namespace quilox
{
using Lock = std::lock_guard<std::mutex>;

ProgramLinks::~ProgramLinks() { unbind(); }

void ProgramLinks::bind(const ConnectionPortsFactory::Callbacks& callbacks)
{
    auto holder = std::make_shared<KeepAliveTimeHolder>(callbacks.mode);
    auto keepAlive = std::make_shared<KeepAliveManager>(callbacks.connections, callbacks.gateways, holder,
                                                        KeepAliveSettings::instance());
    // The session gets a function instead of the agent link, so the agent is not contacted until
    // the session asks. All three objects are made before the lock: agentSession() takes the same
    // mutex, which is not recursive.
    auto session = std::make_shared<ClientSession>(holder, keepAlive->localPort(), [this] { return agentSession(); });
    Lock lock(mMutex);
    // Just the address of the control is kept, so the control has to live until unbind().
    mBound = Bound{callbacks.mode, &callbacks.control};
    mKeepAlive = std::move(keepAlive);
    mSession = std::move(session);
}

void ProgramLinks::unbind()
{
    std::shared_ptr<ClientPraxConnection> tunnel;
    std::shared_ptr<AgentThreadManager> watchdog;
    std::shared_ptr<KeepAliveManager> keepAlive;
    {
        Lock lock(mMutex);
        mBound.reset();
        // Moving leaves the members null, so a second unbind(), such as the destructor's, finds
        // nothing to stop.
        tunnel = std::move(mTunnel);
        watchdog = std::move(mWatchdog);
        keepAlive = std::move(mKeepAlive);
        mAgentSession.reset();
        mAgent.reset();
    }
    // Without the lock: a keep-alive thread may be on its way into the links.
    if (tunnel)
        tunnel->stopWatchdog();
    if (watchdog)
        watchdog->stop();
    // Drops this class's reference. A sendLogout() under way has its own copy, and the manager
    // lives until that call is done.
    keepAlive.reset();
}

ClientRunningMode ProgramLinks::mode() const
{
    Lock lock(mMutex);
    return mBound ? mBound->mode : ClientRunningMode::Console;
}

std::shared_ptr<ClientPraxConnection> ProgramLinks::tunnelLink()
{
    Lock lock(mMutex);
    if (!mBound)
        throw Poco::IllegalStateException("The client's links are stopped.");
    if (!mTunnel)
        mTunnel = std::make_shared<ClientPraxConnection>(
            mBound->mode, *mBound->control,
            std::make_shared<PraxCGrpcStub>(LoopbackChannel::create(LoopbackService::PraxC)));
    return mTunnel;
}

std::shared_ptr<ClientAgentGrpcStub> ProgramLinks::connectToAgent()
{
    Lock lock(mMutex);
    if (!mBound)
        throw Poco::IllegalStateException("The client's links are stopped.");
    if (mBound->mode == ClientRunningMode::WithoutAgent)
        return nullptr;
    if (!mAgent)
        mAgent = std::make_shared<ClientAgentGrpcStub>(LoopbackChannel::create(LoopbackService::ClientAgent));
    return mAgent;
}

std::shared_ptr<AgentSessionLink> ProgramLinks::agentSession()
{
    {
        // Answers null when unbound, where connectToAgent() would throw. The lock is given up
        // before that call, which locks for itself, so the binding is checked again afterwards.
        Lock lock(mMutex);
        if (!mBound)
            return nullptr;
    }
    auto stub = connectToAgent();
    Lock lock(mMutex);
    // Stopped meanwhile, or no agent in this mode.
    if (!mBound || !stub)
        return nullptr;
    if (!mAgentSession)
    {
        // Watchdog and session link are made together under the lock, so two callers at once get
        // the same pair.
        mWatchdog = std::make_shared<AgentThreadManager>(*mBound->control, stub);
        mAgentSession = std::make_shared<AgentSessionLink>(mWatchdog);
    }
    return mAgentSession;
}

std::shared_ptr<SessionPort> ProgramLinks::session()
{
    Lock lock(mMutex);
    if (!mSession)
        throw Poco::IllegalStateException("The client's links are stopped.");
    return mSession;
}

void ProgramLinks::connect()
{
    const auto link = tunnelLink();
    link->negotiate();
    link->removeAllPolicies();
}

void ProgramLinks::removeAllPolicies()
{
    std::shared_ptr<ClientPraxConnection> link;
    try
    {
        link = tunnelLink();
    }
    catch (const std::exception& e)
    {
        // Nothing was applied through a link that cannot be made.
        writeLogLine(spdlog::level::err, std::string("Failed to remove all policies: ") + e.what());
        return;
    }
    // Outside the try block: a failure of the removal itself goes to the caller.
    link->removeAllPolicies();
}

void ProgramLinks::setPraxPort(std::uint16_t port) { tunnelLink()->setPort(port); }

void ProgramLinks::addGatewaysPredefinedPolicies(const std::set<std::uint32_t>& ports)
{
    tunnelLink()->addGatewaysPredefinedPolicies(ports);
}

void ProgramLinks::changeGatewayActivityStatus(const AddressV4& networkOrder, bool active)
{
    tunnelLink()->changeGatewayActivityStatus(networkOrder, active);
}

void ProgramLinks::sendLogout(std::uint32_t userId, const std::string& keepAliveHmac, const std::string& serverIp,
                              std::uint8_t type, const std::string& reason)
{
    std::shared_ptr<KeepAliveManager> keepAlive;
    {
        Lock lock(mMutex);
        keepAlive = mKeepAlive;
    }
    // Before bind() and after unbind() there is no keep-alive, and the logout is dropped without
    // an error.
    if (keepAlive)
        keepAlive->sendLogout(userId, keepAliveHmac, serverIp, static_cast<Message::Type>(type), reason);
}
} // namespace quilox
