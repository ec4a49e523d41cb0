#include "app/ClientLinks.h"

#include <Poco/Exception.h>

#include "login/CertificateLoginFactory.h"
#include "tokens/ClientTokenManager.h"
#include "Config/ConfigFile.h"
#include "checks/DnsScriptHandler.h"
#include "checks/HealthCheckHandler.h"
#include "options/LoginOptions.h"
#include "secondfactor/MfaHandler.h"
#include "tokens/TokenZones.h"
#include "policies/ZonePolicies.h"
#include "links/ZoneTunnelLink.h"

namespace quilox
{
using User = std::shared_ptr<const ConnectionUser>;

ClientLinks::ClientLinks()
    : mProgram(std::make_shared<ProgramLinks>()),
      mPidReporter(std::make_shared<AgentPidReporter>()),
      mAnswers(std::make_shared<MfaAnswers>())
{
}

ClientLinks::~ClientLinks() { mProgram->unbind(); }

void ClientLinks::bind(const Callbacks& callbacks)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mTokens = std::make_unique<ClientTokenAccess>(ClientTokenManager::instance());
    }
    mProgram->bind(callbacks);
}

void ClientLinks::unbind()
{
    mProgram->unbind();
    mAnswers->cancel();
}

std::uint16_t ClientLinks::tokenTunnelPort()
{
    auto& tokens = ClientTokenManager::instance();
    std::lock_guard<std::recursive_mutex> lock(tokens.getMutex());
    auto* token = tokens.getCurrentToken();
    if (token == nullptr)
        throw Poco::IllegalStateException("No token is chosen.");
    return getTokenDefaultPort(*token);
}

std::shared_ptr<ServiceHandler> ClientLinks::servicesOf(const User& user)
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::shared_ptr<ServiceHandler> found;
    for (auto it = mServices.begin(); it != mServices.end();)
    {
        auto services = it->second.lock();
        auto owner = it->first.lock();
        if (!services || !owner)
        {
            it = mServices.erase(it);
            continue;
        }
        if (owner == user)
            found = services;
        ++it;
    }
    if (!found)
    {
        found = std::make_shared<ServiceHandler>();
        mServices.emplace_back(user, found);
    }
    return found;
}

std::shared_ptr<TunnelPort> ClientLinks::tunnel(const ConnectionInfo&, User user)
{
    return std::make_shared<ZoneTunnelLink>(mProgram->tunnelLink(), std::move(user), tokenTunnelPort());
}

std::shared_ptr<ClientOptionsPort> ClientLinks::clientOptions(const ConnectionInfo& info, User user)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mTokens)
        throw Poco::IllegalStateException("The client's links are stopped.");
    return std::make_shared<LoginOptions>(std::move(user), info.zone.zoneNumber(), mProgram->mode(), *mTokens);
}

std::shared_ptr<HealthCheckPort> ClientLinks::healthCheck(const ConnectionInfo& info, User user)
{
    return std::make_shared<HealthCheckHandler>(mProgram->connectToAgent(), mProgram->mode(), std::move(user),
                                                info.zone.zoneNumber());
}

std::shared_ptr<PolicyPort> ClientLinks::policies(const ConnectionInfo& info, User user)
{
    auto services = servicesOf(user);
    return std::make_shared<ZonePolicies>(mProgram->tunnelLink(), std::move(services), std::move(user),
                                          info.zone.zoneNumber(), PolicyLimits::fromConfig(configInstance()));
}

std::shared_ptr<DnsScriptPort> ClientLinks::dnsScripts(const ConnectionInfo& info, User user)
{
    auto services = servicesOf(user);
    return std::make_shared<DnsScriptHandler>(mProgram->connectToAgent(), std::move(services), mProgram->mode(),
                                              std::move(user), info.zone.zoneNumber(),
                                              ScriptSettings::fromConfig(configInstance()));
}

std::shared_ptr<MfaPort> ClientLinks::mfa(const ConnectionInfo&, User)
{
    return std::make_shared<MfaHandler>(mAnswers);
}

std::shared_ptr<SessionPort> ClientLinks::session(const ConnectionInfo&, User) { return mProgram->session(); }

std::shared_ptr<CertificateLoginPort> ClientLinks::certificateLogin(const ConnectionInfo&, User)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mTokens)
        throw Poco::IllegalStateException("The client's links are stopped.");
    // The store is read at the first certificate login and kept for the process.
    if (!mTrustStore)
        mTrustStore = loadServerTrustStore(configInstance());
    return makeCertificateLogin(*mTokens, mTrustStore);
}
} // namespace quilox
