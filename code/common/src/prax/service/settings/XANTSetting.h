// The tunnel service's settings, section [XANT] of the option file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class SystemSetting;

constexpr std::size_t XANT_PAT_SLOTS = 7;

struct XANTSetting {
    uint16_t DriverType = 0;
    uint16_t TCPMSS = 0;      // 0 = no clamping
    uint16_t CPUCore = 0;     // 0 = one worker
    uint16_t PraxPort = 999;  // tunnel UDP port
    uint32_t VirtualIP = 0x0AFC0000;        // 10.252.0.0, host order
    uint32_t VirtualIPSubnet = 0xFFFC0000;  // 255.252.0.0, host order
    uint32_t PATIP[XANT_PAT_SLOTS + 1] = {};  // host order, zero-terminated
    uint8_t DynamicPort = 0;
    uint8_t CacheStatus = 1;
    uint8_t StatisticsEnable = 1;
    uint8_t LoggingTraffics = 0;
    uint8_t AlloyLoggingTraffics = 0;
    uint8_t AddPolicyLogType = 3;  // 1 Off, 2 Minimum, 3 Full
};

constexpr const char* XANT_SECTION = "XANT";

// Applies the keys of [XANT] in order; out-of-range values fall back as each key allows.
void applyXantConfig(const SystemSetting& file, XANTSetting& setting);
// The option file's path, logged as "Config File Path: {}"; none when `mustExist` and there
// is no such file.
std::optional<std::string> getConfigPath(bool mustExist);
// False when the option file does not exist (the record keeps its values).
bool loadXantConfigFile(XANTSetting& setting);
// Fills the PAT addresses from a separated list; bad addresses are skipped, at most 7 kept.
void patConfigs(const std::string& text, char separator, XANTSetting& setting);
// "Off", "Minimum", "Full" or "Unknown".
const char* policyLogTypeName(uint8_t type);
