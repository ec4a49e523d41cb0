#pragma once

#include "rules/AgentTasks.h"

#include <exception>
#include <string>

namespace quilox {

// A rule of a category this platform cannot check.
class NotSupportedRuleException : public std::exception {
public:
    explicit NotSupportedRuleException(std::string ruleName);
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& ruleName() const { return ruleName_; }

private:
    std::string ruleName_;
    std::string message_;
};

// The categories that throw NotSupportedRuleException with their name.
class NotSupportedTasks : public AgentTasks {
public:
    explicit NotSupportedTasks(std::string ruleName) : ruleName_(std::move(ruleName)) {}
    void execute(const HealthCheckRule& rule, ResultBuilder& result) override;

private:
    std::string ruleName_;
};

#define QUILOX_NOT_SUPPORTED_TASKS(Class, name)                 \
    class Class : public NotSupportedTasks {                    \
    public:                                                     \
        Class() : NotSupportedTasks(name) {}                    \
    }

QUILOX_NOT_SUPPORTED_TASKS(AntivirusTasks, "Antivirus");
QUILOX_NOT_SUPPORTED_TASKS(RegistryTasks, "Registry");
QUILOX_NOT_SUPPORTED_TASKS(UserTasks, "User Status");
QUILOX_NOT_SUPPORTED_TASKS(FileSystemTasks, "File System");
QUILOX_NOT_SUPPORTED_TASKS(FirewallTasks, "Firewall");
QUILOX_NOT_SUPPORTED_TASKS(RemoteDesktopTasks, "Remote Desktop");
QUILOX_NOT_SUPPORTED_TASKS(RemoteDesktopConnectionTasks, "Remote Desktop Connection");
QUILOX_NOT_SUPPORTED_TASKS(CheckPortTasks, "Check Port");
QUILOX_NOT_SUPPORTED_TASKS(DownloadUploadTasks, "Download Upload");
QUILOX_NOT_SUPPORTED_TASKS(AntivirusExistanceTasks, "Antivirus");

#undef QUILOX_NOT_SUPPORTED_TASKS

}  // namespace quilox
