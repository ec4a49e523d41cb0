#include "options/ServerNeighborHandler.h"

#include <algorithm>
#include <cstring>

#include <Poco/Exception.h>

#include "clientinfo/ClientRunningMode.h"
#include "Config/ErrorMessageTranslator.h"
#include "framing/PayloadParse.h"
#include "Protocol/ServerNeighborFlags.h"
#include "QuiloxToken.h"
#include "Zone.h"
#include "messages.pb.h"

namespace quilox
{
namespace
{
constexpr std::size_t kNameOffset = 6;
constexpr std::size_t kAddressOffset = 39;
constexpr std::size_t kTextSize = 32;
constexpr std::size_t kPortEnd = 73;

void copyField(Server& server, std::size_t offset, const std::string& value)
{
    auto& bytes = server.bytes();
    std::fill(bytes.begin() + offset, bytes.begin() + offset + kTextSize, 0);
    std::memcpy(bytes.data() + offset, value.data(), std::min(value.size(), kTextSize));
}

Server fromNeighbor(const messages::ServerNeighbor& neighbor, std::uint8_t zone)
{
    Server server;
    const std::uint16_t flags = ServerNeighborFlags::pack(neighbor.version(), zone, neighbor.weight());
    server.bytes()[0] = static_cast<std::uint8_t>(flags & 0xFF);
    server.bytes()[1] = static_cast<std::uint8_t>(flags >> 8);
    server.setServerId(neighbor.id());
    // The name and a host name are shown as the server's name later: no control characters.
    copyField(server, kNameOffset, removeControlCharacters(neighbor.name()));
    server.setAddressKind(static_cast<std::uint8_t>(neighbor.address().type()));
    const std::string& address = neighbor.address().address();
    copyField(server, kAddressOffset,
              server.addressKind() == Server::HostName ? removeControlCharacters(address) : address);
    server.setTunnelPort(static_cast<std::uint16_t>(neighbor.prax_port()));
    return server;
}

// Kind, weight, and everything from the server ID to the tunnel port.
bool sameServer(const Server& a, const Server& b)
{
    return a.kind() == b.kind() && a.weight() == b.weight() &&
           std::equal(a.bytes().begin() + 2, a.bytes().begin() + kPortEnd, b.bytes().begin() + 2);
}
} // namespace

ServerNeighborHandler::ServerNeighborHandler(std::uint32_t userId, std::uint8_t zone, ClientRunningMode mode,
                                             TokenAccessPort& tokens)
    : mUserId(userId), mZone(zone), mMode(mode), mTokens(tokens)
{
}

QuiloxToken& ServerNeighborHandler::token() const
{
    QuiloxToken* current = mTokens.currentToken();
    if (current == nullptr)
        throw Poco::NullPointerException("No token is chosen.");
    return *current;
}

void ServerNeighborHandler::log(spdlog::level::level_enum level, const std::string& text) const
{
    writeLogLine(level, Loggable::message(text, mUserId, 0, mZone));
}

void ServerNeighborHandler::parseMessage(const Message& message)
{
    mServers.clear();
    const auto neighbors = parsePayload<messages::ServerNeighborMessage>(message);
    for (const auto& neighbor : neighbors.servers())
        mServers.push_back(fromNeighbor(neighbor, mZone));
    mSelectionMode = static_cast<std::uint8_t>(neighbors.server_selection_mode());
}

void ServerNeighborHandler::apply()
{
    if (mMode == ClientRunningMode::WithoutAgent)
        return;
    std::lock_guard<std::recursive_mutex> lock(mTokens.getMutex());
    mChanged = false;
    // The certificate kinds keep their servers in a zones file, which the list does not change.
    if (!token().carriesProductData())
        return;
    writeServerNeighbors();
    writeServerSelectionMode();
    if (mChanged)
    {
        token().writeBitwiseFields();
        log(spdlog::level::info, "Updating servers list done.");
    }
}

void ServerNeighborHandler::readZoneServers(std::vector<Server>& mine, std::vector<Server>& others) const
{
    std::lock_guard<std::recursive_mutex> lock(mTokens.getMutex());
    std::vector<Server> all;
    token().readServers(all);
    mine.clear();
    others.clear();
    for (const Server& server : all)
        (server.zoneNumber() == (mZone & 0x07) ? mine : others).push_back(server);
}

bool ServerNeighborHandler::serversHasChanged()
{
    std::vector<Server> mine;
    std::vector<Server> others;
    readZoneServers(mine, others);
    if (mine.size() == mServers.size() && std::equal(mine.begin(), mine.end(), mServers.begin(), sameServer))
        return false;

    std::size_t leftOut = 0;
    if (mServers.size() > kMaximumServers)
    {
        leftOut += mServers.size() - kMaximumServers;
        mServers.resize(kMaximumServers);
    }
    const std::size_t room = kMaximumServers - mServers.size();
    leftOut += others.size() > room ? others.size() - room : 0;
    others.resize(std::min(others.size(), room));
    mServers.insert(mServers.end(), others.begin(), others.end());
    if (leftOut != 0)
    {
        log(spdlog::level::warn, format("The token holds %s servers; %s servers were left out of its list.",
                                        static_cast<unsigned>(kMaximumServers), static_cast<unsigned>(leftOut)));
    }
    return true;
}

void ServerNeighborHandler::writeServerNeighbors()
{
    std::lock_guard<std::recursive_mutex> lock(mTokens.getMutex());
    if (!serversHasChanged())
        return;
    token().writeServers(mServers);
    mChanged = true;
}

void ServerNeighborHandler::writeServerSelectionMode()
{
    std::lock_guard<std::recursive_mutex> lock(mTokens.getMutex());
    QuiloxToken& current = token();
    std::vector<Zone> zones;
    current.readZones(zones);
    const bool sequential = mSelectionMode != 0;
    for (Zone& zone : zones)
    {
        if (zone.zoneNumber() != (mZone & 0x07))
            continue;
        if (zone.isSequential() == sequential)
            return;
        zone.setSequential(sequential);
        current.writeZones(zones);
        mChanged = true;
        return;
    }
}
} // namespace quilox
