#include "service/settings/XANTSetting.h"

#include "Config/FilesPathHandler.h"
#include "Utilities/StringUtils.h"
#include "config/IniOption.h"
#include "config/SystemSetting.h"
#include "service/settings/XantLogger.h"

#include <spdlog/fmt/fmt.h>

#include <arpa/inet.h>
#include <sys/stat.h>

#include <climits>

namespace {

constexpr long kMissing = LONG_MIN;

bool has(const SystemSetting& file, const char* key) {
    return file.getStringValue(XANT_SECTION, key, "\x01") != "\x01";
}

long readLong(const SystemSetting& file, const char* key) {
    if (!has(file, key)) {
        return kMissing;
    }
    return file.getLongValue(XANT_SECTION, key, INT32_MIN);
}

// A value inside [low, high], else the fallback.
uint16_t ranged(long value, long low, long high, uint16_t fallback) {
    return value >= low && value <= high ? static_cast<uint16_t>(value) : fallback;
}

// Strict dotted-quad text to a host-order address.
bool parseAddress(const std::string& text, uint32_t& address) {
    in_addr parsed {};
    if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1) {
        return false;
    }
    address = ntohl(parsed.s_addr);
    return true;
}

bool contiguous(uint32_t mask) {
    return mask != 0 && ((~mask + 1) & ~mask) == 0;
}

void readVirtualNetwork(const SystemSetting& file, XANTSetting& setting) {
    const std::string ipText = file.getStringValue(XANT_SECTION, "VirtualIP", "");
    const std::string maskText = file.getStringValue(XANT_SECTION, "VirtualIPSubnet", "");
    uint32_t ip = 0;
    uint32_t mask = 0;
    if (!parseAddress(ipText, ip) || !parseAddress(maskText, mask)) {
        return;
    }
    if (!contiguous(mask) || ip == 0 || ip == 0xFFFFFFFFu || (ip & ~mask) != 0) {
        return;
    }
    setting.VirtualIP = ip;
    setting.VirtualIPSubnet = mask;
}

}  // namespace

void patConfigs(const std::string& text, char separator, XANTSetting& setting) {
    std::size_t count = 0;
    for (uint32_t& slot : setting.PATIP) {
        slot = 0;
    }
    for (const std::string& piece : StringUtils::split(text, separator, true)) {
        if (count == XANT_PAT_SLOTS) {
            break;
        }
        uint32_t address = 0;
        if (!parseAddress(piece, address)) {
            continue;
        }
        const uint32_t first = address >> 24;
        const uint32_t last = address & 0xFF;
        if (first == 0 || last == 0 || last == 255) {
            continue;
        }
        setting.PATIP[count++] = address;
    }
}

void applyXantConfig(const SystemSetting& file, XANTSetting& setting) {
    const long port = readLong(file, "PraxPort");
    if (port >= 1 && port <= 65534) {
        setting.PraxPort = static_cast<uint16_t>(port);
    }
    setting.TCPMSS = ranged(readLong(file, "TCPMSS"), 20, 1460, 0);
    readVirtualNetwork(file, setting);
    setting.CPUCore = ranged(readLong(file, "CPUCore"), 1, 64, 0);
    if (has(file, "PATIP")) {
        patConfigs(file.getStringValue(XANT_SECTION, "PATIP", ""), ',', setting);
    }
    setting.StatisticsEnable = file.getBoolValue(XANT_SECTION, "StatisticsEnable", true) ? 1 : 0;
    setting.CacheStatus = file.getBoolValue(XANT_SECTION, "CacheStatus", true) ? 1 : 0;
    setting.LoggingTraffics = file.getBoolValue(XANT_SECTION, "LoggingTraffics", false) ? 1 : 0;
    setting.AlloyLoggingTraffics = file.getBoolValue(XANT_SECTION, "AlloyLoggingTraffics", true) ? 1 : 0;
    const std::string logType = file.getStringValue(XANT_SECTION, "AddPolicyLogType", "Off");
    setting.AddPolicyLogType = logType == "Off" ? 1 : logType == "Minimum" ? 2 : 3;
    setting.DriverType = ranged(readLong(file, "DriverType"), 0, 4, 0);
    setting.DynamicPort = file.getBoolValue(XANT_SECTION, "DynamicPort", false) ? 1 : 0;
}

std::optional<std::string> getConfigPath(bool mustExist) {
    const std::string path = FilesPathHandler::getOptionFileName(FilesPathHandler::CallerSide::Client);
    XantLogger::logCommons(spdlog::level::info, fmt::format("Config File Path: {}", path));
    struct stat info {};
    if (mustExist && ::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return path;
}

bool loadXantConfigFile(XANTSetting& setting) {
    const std::optional<std::string> path = getConfigPath(true);
    if (!path) {
        return false;
    }
    applyXantConfig(SystemSetting(std::make_shared<IniOption>(*path)), setting);
    return true;
}

const char* policyLogTypeName(uint8_t type) {
    switch (type) {
        case 1: return "Off";
        case 2: return "Minimum";
        case 3: return "Full";
        default: return "Unknown";
    }
}
