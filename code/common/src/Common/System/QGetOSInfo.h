#pragma once

#include <cstdint>
#include <string>

// Operating-system codes and their display names.
class QGetOSInfo
{
public:
    // Code of the running Linux system, read from the os-release file; 121 when
    // it cannot be told.
    static uint16_t getOSVersion();

    // Names of the code table. Codes 121, 299, 300 and 400 add "(" detail ")".
    static std::string getOsNameString(uint16_t code, const std::string& detail);
    static std::string getOsEditionString(uint16_t edition);
    static std::string getOsArchitectureString(bool x64);

    // A live description of the running system.
    static std::string getOSName();
    static std::string getOSName(uint16_t version, uint16_t edition, const std::string& detail2,
                                 bool x64, const std::string& detail);
    // The fields of an operating-system record, in its order.
    static std::string getOSName(uint16_t version, uint16_t edition, uint16_t build, bool x64,
                                 const std::string& detail, uint32_t release);
};
