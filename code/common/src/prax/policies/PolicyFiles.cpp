// The policy files and the administrator's policy items.
#include "policies/PolicyLists.h"
#include "policies/PolicyLog.h"
#include "policies/SpadLine.h"

#include <Config/FilesPathHandler.h>

#include <fmt/format.h>
#include <openssl/crypto.h>

#include <fstream>
#include <istream>

std::size_t CPolicyLists::readSpadFiles(std::istream& stream, PolicyList first, PolicyList second) {
    const AddPolicyLogType logType = host_.addPolicyLogType();
    const uint32_t hostAddress = firstHostAddress();
    std::size_t taken = 0;
    std::size_t number = 0;
    std::string line;
    std::string error;
    while (std::getline(stream, line)) {
        ++number;
        auto entry = toSpadEntry(line, tunnelPort(), hostAddress, &error);
        OPENSSL_cleanse(line.data(), line.size());
        if (!entry) {
            if (!error.empty()) {
                logPolicies(spdlog::level::err, fmt::format("Policy line {} refused: {}", number, error));
            }
            continue;
        }
        entry->printComplete(logType);
        const bool inbound = entry->type == SPAD_GENERAL_INBOUND;
        if (entry->action == ACTION_APPLY) {
            if (!AddPolicy(std::move(entry), inbound ? first : second, true)) {
                logPolicies(spdlog::level::err, fmt::format("Policy line {} refused", number));
                continue;
            }
        } else {
            papulateFromMe(std::move(entry), inbound, first, second);
        }
        ++taken;
    }
    return taken;
}

void CPolicyLists::ReadGHSPAD() {
    std::ifstream hostFile(FilesPathHandler::getHspadFileName());
    if (hostFile) {
        readSpadFiles(hostFile, PolicyList::HostInbound, PolicyList::HostOutbound);
    }
    std::ifstream generalFile(FilesPathHandler::getGspadFileName());
    if (generalFile) {
        logPolicies(spdlog::level::info, "Load server assign policy list by system.");
        readSpadFiles(generalFile, PolicyList::GeneralInbound, PolicyList::GeneralOutbound);
        return;
    }
    logPolicies(spdlog::level::info, "Client Side: Default Rule is Forward");
    const AddPolicyLogType logType = host_.addPolicyLogType();
    for (const auto& [type, which] : {std::pair{SPAD_GENERAL_INBOUND, PolicyList::GeneralInbound},
                                      std::pair{SPAD_GENERAL_OUTBOUND, PolicyList::GeneralOutbound}}) {
        auto entry = std::make_unique<CSPADEntry>();
        entry->type = type;
        entry->action = ACTION_FORWARD;
        entry->hashAlg = GetHashAlgCode("md5");
        entry->printComplete(logType);
        place(std::move(entry), which, true);
    }
}

void CPolicyLists::ReadUserSpads() {
    std::vector<GSPADItem> items;
    host_.getPraxGSPADs(items);
    if (!items.empty()) {
        logPolicies(spdlog::level::info, fmt::format("Load assign policy list by Admin[{}].", items.size()));
        InsertGPol(items, true);
    }
    for (GSPADItem& item : items) {
        OPENSSL_cleanse(&item, sizeof item);
    }
}
