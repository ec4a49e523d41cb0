#pragma once

#include <cstdint>
#include <string>

// The fixed locations of the suite's configuration, certificate, policy and log files.
// Every entry builds its path anew on each call; directory paths end with "/".
class FilesPathHandler
{
public:
    enum class CallerSide : std::uint8_t
    {
        Server = 1,
        Client = 2,
    };

    static std::string getAppDirectory();
    static std::string getConfigsDirectory();

    static std::string getCaCertificateFilePath();
    static std::string getClientSendKeyFilePath();
    static std::string getClientSendCertificateFilePath();
    static std::string getClientReceiveKeyFilePath();
    static std::string getClientReceiveCertificateFilePath();
    static std::string getPraxSendKeyFilePath();
    static std::string getPraxSendCertificateFilePath();
    static std::string getClientAgentReceiveKeyFilePath();
    static std::string getClientAgentReceiveCertificateFilePath();
    static std::string getPraxReceiveKeyFilePath();
    static std::string getPraxReceiveCertificateFilePath();

    // Server: "/etc/xant/option.ini"; any other value: "/etc/xant/client.ini".
    static std::string getOptionFileName(CallerSide side);
    static std::string getHspadFileName();
    static std::string getGspadFileName();
    static std::string getLogFilterFileName();
    static std::string getServerPoliciesFileName();
    static std::string getModernPolicyFileName();

    // True when "/var/log/xant/" exists or was just created (mode 0755, parents not created).
    static bool createLogsDirectory();
    // "/var/log/xant/", or the application directory (empty) when it cannot be created.
    static std::string getLogsDirectory();
    static std::string getSlFilename();
};
