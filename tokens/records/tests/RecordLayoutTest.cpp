#include "PraxSettings.h"
#include "Server.h"
#include "Zone.h"

#include <gtest/gtest.h>

namespace {

using quilox::PraxSettings;
using quilox::Server;
using quilox::Zone;

TEST(ZoneRecord, FieldsLandAtTheirBytes) {
    Zone zone;
    zone.setKind(Zone::kindZonesFile);
    zone.setZoneNumber(6);
    zone.setSequential(true);
    zone.setName("Office");
    zone.setUserId(0x01020304);
    const auto& b = zone.bytes();
    EXPECT_EQ(b[0], 0x80 | 6 << 4 | 5);
    EXPECT_EQ(std::string(b.begin() + 1, b.begin() + 7), "Office");
    EXPECT_EQ(b[7], 0);
    EXPECT_EQ(b[33], 0x04);
    EXPECT_EQ(b[36], 0x01);
    EXPECT_EQ(zone.zoneNumber(), 6);
    EXPECT_TRUE(zone.isSequential());
    EXPECT_EQ(zone.kind(), 5);

    zone.setZoneNumber(9);  // three bits only; the other flags stay
    EXPECT_EQ(zone.zoneNumber(), 1);
    EXPECT_TRUE(zone.isSequential());
    EXPECT_EQ(zone.kind(), 5);
}

TEST(ZoneRecord, NameFillsItsFieldAndNoMore) {
    Zone zone;
    const std::string full(32, 'z');
    zone.setName(full);
    EXPECT_EQ(zone.name(), full);  // no terminating zero in the record
    EXPECT_EQ(zone.userId(), 0u);
    EXPECT_THROW(zone.setName(std::string(33, 'z')), std::length_error);
    EXPECT_EQ(zone.name(), full);
    zone.setName("ab");
    EXPECT_EQ(zone.name(), "ab");
    EXPECT_EQ(zone.bytes()[3], 0);  // the old tail is cleared
}

TEST(ServerRecord, FieldsLandAtTheirBytes) {
    Server server;
    server.setKind(Server::kindZonesFile);
    server.setZoneNumber(3);
    server.setEnabled(true);
    server.bytes()[1] = 0x80;  // reserved bit
    server.setWeight(100);
    server.setServerId(0xA1B2C3D4);
    server.setName("gw");
    server.setIPv4Bytes({10, 1, 2, 3});
    server.setTunnelPort(999);
    const auto& b = server.bytes();
    EXPECT_EQ(b[0], 0x80 | 3 << 4 | 5);
    EXPECT_EQ(b[1], 0x80 | 100);
    EXPECT_EQ(server.weight(), 100);
    EXPECT_EQ(b[2], 0xD4);
    EXPECT_EQ(b[5], 0xA1);
    EXPECT_EQ(b[6], 'g');
    EXPECT_EQ(b[38], Server::IPv4);
    EXPECT_EQ(b[39], 10);
    EXPECT_EQ(b[42], 3);
    EXPECT_EQ(b[71], 999 & 0xff);
    EXPECT_EQ(b[72], 999 >> 8);
    EXPECT_EQ(server.tunnelPort(), 999);
    EXPECT_EQ(b[78], 0);
    EXPECT_EQ(b[79], 0);
}

TEST(ServerRecord, HostNameAndBounds) {
    Server server;
    server.setAddressKind(Server::HostName);
    server.setAddressText(std::string(32, 'h'));
    EXPECT_EQ(server.addressText(), std::string(32, 'h'));
    EXPECT_THROW(server.setAddressText(std::string(33, 'h')), std::length_error);
    EXPECT_THROW(server.setName(std::string(33, 'n')), std::length_error);
    server.setIPv4Bytes({192, 0, 2, 1});  // clears the text's tail
    EXPECT_EQ(server.addressKind(), Server::IPv4);
    EXPECT_EQ(server.bytes()[43], 0);
    EXPECT_EQ(server.bytes()[70], 0);
}

TEST(PraxSettingsRecord, PortIsTheFirstTwoBytes) {
    PraxSettings settings;
    settings.bytes()[50] = 0x5a;
    settings.setPraxPort(0x1234);
    EXPECT_EQ(settings.bytes()[0], 0x34);
    EXPECT_EQ(settings.bytes()[1], 0x12);
    EXPECT_EQ(settings.bytes()[50], 0x5a);
    EXPECT_EQ(settings.getPraxPort(), 0x1234);
}

}  // namespace
