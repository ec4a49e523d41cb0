// Makes a virtual token file for the client program's tests: the zones, one server per zone on
// 127.0.0.1 and the zone key in each zone's slot.
//
//   provision_token PATH PIN KEY=VALUE...
//     zones=N (0..6, default 1) user-id=N zone-key=HEX force-change-pin=0|1 name=TEXT
//     user-ids=N,N,... and server-ips=A.B.C.D,... (per zone, in zone order; the rest of the zones
//     take user-id and 127.0.0.1) prax-port=N (the token's tunnel port, default left as made)

#include <array>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "PraxSettings.h"
#include "QuiloxTokenManager.h"
#include "Utilities/Binary.h"
#include "Utilities/TextConversions.h"

using namespace quilox;

// PATH and PIN are positional, so options start at index 3. Returns 2 for missing arguments, 1
// when a step throws and 0 when the token was written.
int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: provision_token PATH PIN [zones=N] [user-id=N] [zone-key=HEX] [force-change-pin=0|1] "
                     "[name=TEXT]\n";
        return 2;
    }
    try
    {
        // Defaults go in first and are overwritten by the arguments. user-ids, server-ips and
        // prax-port have none, and their absence selects another behaviour further down.
        std::map<std::string, std::string> values{{"zones", "1"},
                                                  {"user-id", "1234"},
                                                  {"zone-key", std::string(64, '0')},
                                                  {"force-change-pin", "0"},
                                                  {"name", "test token"}};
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
        // The order matters: the file has to exist before it is attached, and the token is opened
        // and logged in before anything is written to it.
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
        // A name that was not given reads as empty text and yields an empty list, so each zone
        // then takes the common value. "5,6" gives two items, and a comma at the end adds none.
        const auto list = [&values](const std::string& name) {
            std::vector<std::string> items;
            std::istringstream in(values[name]);
            for (std::string item; std::getline(in, item, ',');)
                items.push_back(item);
            return items;
        };
        const auto userIds = list("user-ids");
        const auto serverIps = list("server-ips");
        for (int n = 0; n < count; ++n)
        {
            Zone zone;
            zone.setZoneNumber(static_cast<std::uint8_t>(n));
            // Zone numbers count from 0 but names from 1, so zone 0 is called "zone 1".
            zone.setName("zone " + std::to_string(n + 1));
            const auto index = static_cast<std::size_t>(n);
            // With zones=3 and user-ids=5,6 the first two zones get 5 and 6 and the third gets the
            // value of user-id.
            zone.setUserId(static_cast<std::uint32_t>(std::stoul(index < userIds.size() ? userIds[index] : values["user-id"])));
            zone.setSequential(true);
            zones.push_back(zone);
            Server server;
            server.setZoneNumber(static_cast<std::uint8_t>(n));
            // Octets missing from the text keep these defaults: "10.1" becomes 10.1.0.1.
            std::array<std::uint8_t, 4> ip{127, 0, 0, 1};
            if (index < serverIps.size())
            {
                std::istringstream in(serverIps[index]);
                std::string octet;
                for (auto& byte : ip)
                    if (std::getline(in, octet, '.'))
                        byte = static_cast<std::uint8_t>(std::stoul(octet));
            }
            server.setIPv4Bytes(ip);
            server.setServerId(7);
            server.setWeight(100);
            server.setEnabled(true);
            server.setName("local server");
            servers.push_back(server);
            // Keys are stored zone by zone, and each zone gets the same one. Zones and servers are
            // written once, as whole lists, after the loop.
            token->setAuthenticationKey(true, static_cast<std::uint8_t>(n), key);
        }
        token->writeZones(zones);
        token->writeServers(servers);
        // count() tells a given port from an absent one without creating an entry, as operator[]
        // would.
        if (values.count("prax-port") != 0)
        {
            PraxSettings prax;
            // The stored settings are read first, so that writing them back changes nothing but
            // the port.
            token->readPraxSettings(prax);
            prax.setPraxPort(static_cast<std::uint16_t>(std::stoul(values["prax-port"])));
            token->writePraxSettings(prax);
        }
        // Only the text "1" sets the flag. The call after it writes the flag to the token, so it
        // has to follow.
        token->setForceChangePIN(values["force-change-pin"] == "1");
        token->writeBitwiseFields();
        token->logout();
        QuiloxTokenManager::release();
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << "provision_token: " << e.what() << std::endl;
        // Also reached when a step failed halfway; the manager is released on this path as on the
        // successful one.
        QuiloxTokenManager::release();
        return 1;
    }
}
