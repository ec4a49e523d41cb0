#include "service/settings/XANTSetting.h"

#include "service/settings/tests/ScratchFolder.h"

#include "config/IniOption.h"
#include "config/SystemSetting.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

uint32_t ip(const char* text) {
    in_addr address {};
    inet_pton(AF_INET, text, &address);
    return ntohl(address.s_addr);
}

class SettingsFile : public ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        path_ = folder_ + "/client.ini";
    }
    XANTSetting read(const std::string& body) {
        std::ofstream(path_) << "[XANT]\n" << body << "\n";
        XANTSetting setting;
        applyXantConfig(SystemSetting(std::make_shared<IniOption>(path_)), setting);
        return setting;
    }
    std::string path_;
};

TEST(XANTSettingDefaults, RecordStartsWithTheDocumentedDefaults) {
    const XANTSetting setting;
    EXPECT_EQ(setting.DriverType, 0);
    EXPECT_EQ(setting.TCPMSS, 0);
    EXPECT_EQ(setting.CPUCore, 0);
    EXPECT_EQ(setting.PraxPort, 999);
    EXPECT_EQ(setting.VirtualIP, ip("10.252.0.0"));
    EXPECT_EQ(setting.VirtualIPSubnet, ip("255.252.0.0"));
    EXPECT_EQ(setting.PATIP[0], 0u);
    EXPECT_EQ(setting.DynamicPort, 0);
    EXPECT_EQ(setting.CacheStatus, 1);
    EXPECT_EQ(setting.StatisticsEnable, 1);
    EXPECT_EQ(setting.LoggingTraffics, 0);
    EXPECT_EQ(setting.AlloyLoggingTraffics, 0);
    EXPECT_EQ(setting.AddPolicyLogType, 3);
}

TEST_F(SettingsFile, MissingKeysGiveTheReaderDefaults) {
    const XANTSetting setting = read("");
    EXPECT_EQ(setting.PraxPort, 999);
    EXPECT_EQ(setting.TCPMSS, 0);
    EXPECT_EQ(setting.CPUCore, 0);
    EXPECT_EQ(setting.DriverType, 0);
    EXPECT_EQ(setting.StatisticsEnable, 1);
    EXPECT_EQ(setting.CacheStatus, 1);
    EXPECT_EQ(setting.LoggingTraffics, 0);
    EXPECT_EQ(setting.AlloyLoggingTraffics, 1);  // true when the key is missing
    EXPECT_EQ(setting.AddPolicyLogType, 1);      // "Off" when the key is missing
    EXPECT_EQ(setting.DynamicPort, 0);
    EXPECT_EQ(setting.VirtualIP, ip("10.252.0.0"));
}

struct NumberCase {
    const char* line;
    std::function<uint32_t(const XANTSetting&)> field;
    uint32_t expected;
};

TEST_F(SettingsFile, NumbersOutsideTheirRangeFallBack) {
    const auto port = [](const XANTSetting& s) { return uint32_t(s.PraxPort); };
    const auto mss = [](const XANTSetting& s) { return uint32_t(s.TCPMSS); };
    const auto cores = [](const XANTSetting& s) { return uint32_t(s.CPUCore); };
    const auto driver = [](const XANTSetting& s) { return uint32_t(s.DriverType); };
    const NumberCase cases[] = {
        {"PraxPort = 65534", port, 65534}, {"PraxPort = 65535", port, 999}, {"PraxPort = 0", port, 999},
        {"PraxPort = 1", port, 1},         {"PraxPort = many", port, 999},  {"TCPMSS = 19", mss, 0},
        {"TCPMSS = 20", mss, 20},          {"TCPMSS = 1460", mss, 1460},   {"TCPMSS = 1461", mss, 0},
        {"TCPMSS = x", mss, 0},            {"CPUCore = 64", cores, 64},     {"CPUCore = 65", cores, 0},
        {"CPUCore = 200", cores, 0},       {"CPUCore = 1", cores, 1},       {"CPUCore = -3", cores, 0},
        {"DriverType = 4", driver, 4},     {"DriverType = 5", driver, 0},   {"DriverType = -1", driver, 0},
    };
    for (const NumberCase& item : cases) {
        EXPECT_EQ(item.field(read(item.line)), item.expected) << item.line;
    }
}

TEST_F(SettingsFile, VirtualNetworkNeedsAContiguousMaskAndNoHostBits) {
    struct Case {
        const char* address;
        const char* mask;
        bool taken;
    } const cases[] = {
        {"10.0.0.0", "255.0.0.0", true},         {"10.0.0.1", "255.0.0.0", false},
        {"10.0.0.0", "255.0.255.0", false},      {"0.0.0.0", "255.0.0.0", false},
        {"255.255.255.255", "255.255.255.255", false}, {"10.0.0.0", "0.0.0.0", false},
        {"10.0.0", "255.0.0.0", false},          {"10.0.0.0", "junk", false},
        {"172.16.0.0", "255.255.0.0", true},     {"10.0.0.300", "255.0.0.0", false},
    };
    for (const Case& item : cases) {
        const XANTSetting setting =
            read(std::string("VirtualIP = ") + item.address + "\nVirtualIPSubnet = " + item.mask);
        if (item.taken) {
            EXPECT_EQ(setting.VirtualIP, ip(item.address)) << item.address << "/" << item.mask;
            EXPECT_EQ(setting.VirtualIPSubnet, ip(item.mask)) << item.address << "/" << item.mask;
        } else {
            EXPECT_EQ(setting.VirtualIP, ip("10.252.0.0")) << item.address << "/" << item.mask;
            EXPECT_EQ(setting.VirtualIPSubnet, ip("255.252.0.0")) << item.address << "/" << item.mask;
        }
    }
}

TEST_F(SettingsFile, PatAddressesSkipBadOnesAndKeepSeven) {
    XANTSetting setting = read("PATIP = 1.2.3.4,0.2.3.4,1.2.3.255, 5.6.7.8,1.2.3.0,bad");
    EXPECT_EQ(setting.PATIP[0], ip("1.2.3.4"));
    EXPECT_EQ(setting.PATIP[1], ip("5.6.7.8"));
    EXPECT_EQ(setting.PATIP[2], 0u);

    setting = read("PATIP = 1.0.0.1,1.0.0.2,1.0.0.3,1.0.0.4,1.0.0.5,1.0.0.6,1.0.0.7,1.0.0.8");
    for (std::size_t i = 0; i < XANT_PAT_SLOTS; ++i) {
        EXPECT_EQ(setting.PATIP[i], ip("1.0.0.1") + i);
    }
    EXPECT_EQ(setting.PATIP[XANT_PAT_SLOTS], 0u);
}

TEST_F(SettingsFile, BooleansAndThePolicyLogType) {
    struct Case {
        const char* line;
        std::function<uint8_t(const XANTSetting&)> field;
        uint8_t expected;
    } const cases[] = {
        {"StatisticsEnable = off", [](const XANTSetting& s) { return s.StatisticsEnable; }, 0},
        {"StatisticsEnable = maybe", [](const XANTSetting& s) { return s.StatisticsEnable; }, 1},
        {"CacheStatus = no", [](const XANTSetting& s) { return s.CacheStatus; }, 0},
        {"LoggingTraffics = Yes", [](const XANTSetting& s) { return s.LoggingTraffics; }, 1},
        {"LoggingTraffics = on", [](const XANTSetting& s) { return s.LoggingTraffics; }, 1},
        {"AlloyLoggingTraffics = 0", [](const XANTSetting& s) { return s.AlloyLoggingTraffics; }, 0},
        {"DynamicPort = true", [](const XANTSetting& s) { return s.DynamicPort; }, 1},
        {"DynamicPort = ???", [](const XANTSetting& s) { return s.DynamicPort; }, 0},
        {"AddPolicyLogType = Off", [](const XANTSetting& s) { return s.AddPolicyLogType; }, 1},
        {"AddPolicyLogType = Minimum", [](const XANTSetting& s) { return s.AddPolicyLogType; }, 2},
        {"AddPolicyLogType = minimum", [](const XANTSetting& s) { return s.AddPolicyLogType; }, 3},
        {"AddPolicyLogType = Full", [](const XANTSetting& s) { return s.AddPolicyLogType; }, 3},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(item.field(read(item.line)), item.expected) << item.line;
    }
    EXPECT_STREQ(policyLogTypeName(1), "Off");
    EXPECT_STREQ(policyLogTypeName(2), "Minimum");
    EXPECT_STREQ(policyLogTypeName(3), "Full");
    EXPECT_STREQ(policyLogTypeName(9), "Unknown");
}

}  // namespace
