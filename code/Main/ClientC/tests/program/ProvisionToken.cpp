// Makes a virtual token file for the client program's tests: the zones, one server per zone (on
// 127.0.0.1 unless server-ip names another address) and the zone key in each zone's slot.
//
//   provision_token PATH PIN KEY=VALUE...
//     zones=N (0..6, default 1) user-id=N zone-key=HEX force-change-pin=0|1 name=TEXT server-ip=A.B.C.D

#include <arpa/inet.h>

#include <array>
#include <iostream>
#include <map>
#include <string>

#include "QuiloxTokenManager.h"
#include "Utilities/Binary.h"
#include "Utilities/TextConversions.h"

using namespace quilox;

namespace
{
std::array<std::uint8_t, 4> octets(const std::string& text)
{
    std::array<std::uint8_t, 4> bytes{};
    if (::inet_pton(AF_INET, text.c_str(), bytes.data()) != 1)
        throw std::invalid_argument("not an IPv4 address: " + text);
    return bytes;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: provision_token PATH PIN [zones=N] [user-id=N] [zone-key=HEX] [force-change-pin=0|1] "
                     "[name=TEXT] [server-ip=A.B.C.D]\n";
        return 2;
    }
    try
    {
        std::map<std::string, std::string> values{{"zones", "1"},
                                                  {"user-id", "1234"},
                                                  {"zone-key", std::string(64, '0')},
                                                  {"force-change-pin", "0"},
                                                  {"name", "test token"},
                                                  {"server-ip", "127.0.0.1"}};
        for (int i = 3; i < argc; ++i)
        {
            const std::string argument = argv[i];
            const auto at = argument.find('=');
            if (at == std::string::npos)
                throw std::invalid_argument("not KEY=VALUE: " + argument);
            values[argument.substr(0, at)] = argument.substr(at + 1);
        }
        const auto path = Utilities::from_utf8(argv[1]);
        const auto pin = Utilities::from_utf8(argv[2]);
        auto& manager = QuiloxTokenManager::instance();
        manager.createVirtualToken(path, Utilities::Binary(std::string("00112233445566778899AABBCCDDEEFF")), pin);
        auto* token = manager.attach(path, TokenLib::Token::Virtual);
        token->open();
        token->login(TokenLib::Token::User, pin);
        token->setName(Utilities::from_utf8(values["name"]));
        std::vector<Zone> zones;
        std::vector<Server> servers;
        const int count = std::stoi(values["zones"]);
        const Utilities::Binary key(values["zone-key"]);
        for (int n = 0; n < count; ++n)
        {
            Zone zone;
            zone.setZoneNumber(static_cast<std::uint8_t>(n));
            zone.setName("zone " + std::to_string(n + 1));
            zone.setUserId(static_cast<std::uint32_t>(std::stoul(values["user-id"])));
            zone.setSequential(true);
            zones.push_back(zone);
            Server server;
            server.setZoneNumber(static_cast<std::uint8_t>(n));
            server.setIPv4Bytes(octets(values["server-ip"]));
            server.setServerId(7);
            server.setTunnelPort(Server::defaultTunnelPort);
            server.setWeight(100);
            server.setEnabled(true);
            server.setName("local server");
            servers.push_back(server);
            token->setAuthenticationKey(true, static_cast<std::uint8_t>(n), key);
        }
        token->writeZones(zones);
        token->writeServers(servers);
        token->setForceChangePIN(values["force-change-pin"] == "1");
        token->writeBitwiseFields();
        token->logout();
        QuiloxTokenManager::release();
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << "provision_token: " << e.what() << std::endl;
        QuiloxTokenManager::release();
        return 1;
    }
}
