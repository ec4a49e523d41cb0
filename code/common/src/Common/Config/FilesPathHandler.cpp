#include "Config/FilesPathHandler.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace
{
const char* const kConfigsDirectory = "/etc/xant/";
const char* const kCertificatesSubdirectory = "cert/";
const char* const kLogsDirectory = "/var/log/xant/";
const mode_t kLogsDirectoryMode = 0755;

std::string inConfigs(const char* name)
{
    return FilesPathHandler::getConfigsDirectory() + name;
}

std::string inCertificates(const char* name)
{
    return FilesPathHandler::getConfigsDirectory() + kCertificatesSubdirectory + name;
}
} // namespace

std::string FilesPathHandler::getAppDirectory()
{
    return std::string();
}

std::string FilesPathHandler::getConfigsDirectory()
{
    return getAppDirectory() + kConfigsDirectory;
}

std::string FilesPathHandler::getCaCertificateFilePath()
{
    return inConfigs("ca.crt");
}

std::string FilesPathHandler::getClientSendKeyFilePath()
{
    return inConfigs("client_send.key");
}

std::string FilesPathHandler::getClientSendCertificateFilePath()
{
    return inConfigs("client_send.crt");
}

std::string FilesPathHandler::getClientReceiveKeyFilePath()
{
    return inConfigs("client_receive.key");
}

std::string FilesPathHandler::getClientReceiveCertificateFilePath()
{
    return inConfigs("client_receive.crt");
}

std::string FilesPathHandler::getPraxSendKeyFilePath()
{
    return inConfigs("prax_send.key");
}

std::string FilesPathHandler::getPraxSendCertificateFilePath()
{
    return inConfigs("prax_send.crt");
}

std::string FilesPathHandler::getClientAgentReceiveKeyFilePath()
{
    return inCertificates("client_agent_receive.key");
}

std::string FilesPathHandler::getClientAgentReceiveCertificateFilePath()
{
    return inCertificates("client_agent_receive.crt");
}

std::string FilesPathHandler::getPraxReceiveKeyFilePath()
{
    return inCertificates("prax_receive.key");
}

std::string FilesPathHandler::getPraxReceiveCertificateFilePath()
{
    return inCertificates("prax_receive.crt");
}

std::string FilesPathHandler::getOptionFileName(CallerSide side)
{
    return inConfigs(side == CallerSide::Server ? "option.ini" : "client.ini");
}

std::string FilesPathHandler::getHspadFileName()
{
    return inConfigs("HSPAD.txt");
}

std::string FilesPathHandler::getGspadFileName()
{
    return inConfigs("GSPAD.txt");
}

std::string FilesPathHandler::getLogFilterFileName()
{
    return inConfigs("log_filter.txt");
}

std::string FilesPathHandler::getServerPoliciesFileName()
{
    return inConfigs("server_policies.txt");
}

std::string FilesPathHandler::getModernPolicyFileName()
{
    return inConfigs("modern_policy.ini");
}

bool FilesPathHandler::createLogsDirectory()
{
    const std::string directory = getAppDirectory() + kLogsDirectory;
    struct stat status;
    if (::stat(directory.c_str(), &status) == 0)
    {
        return true;
    }
    if (::mkdir(directory.c_str(), kLogsDirectoryMode) != 0)
    {
        return false;
    }
    // The umask may have narrowed the mode; readers of the logs need 0755.
    ::chmod(directory.c_str(), kLogsDirectoryMode);
    return true;
}

std::string FilesPathHandler::getLogsDirectory()
{
    return createLogsDirectory() ? getAppDirectory() + kLogsDirectory : getAppDirectory();
}

std::string FilesPathHandler::getSlFilename()
{
    return getLogsDirectory() + "sl.log";
}
