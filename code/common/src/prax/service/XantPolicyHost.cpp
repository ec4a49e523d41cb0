/*
 * Answers the policy lists' requests by forwarding them to the service and its parts, and feeds
 * the stored system policies into those lists. That second path reads the store, expands the
 * policies into items, inserts them and then wipes both copies. The object keeps no state beyond
 * the service reference.
 */
#include "service/XantPolicyHost.h"

#include "policies/ClientWizardPolicyQuadRouter.h"
#include "policies/PolicyLists.h"
#include "policies/PredefinedPolicyKey.h"
#include "policies/SystemPolicyRepository.h"
#include "service/ServiceControl.h"
#include "service/packetpath/PacketRouting.h"
#include "service/packetpath/VirtualAddresses.h"
#include "service/settings/XANTSetting.h"
#include "service/settings/XantLogger.h"
#include "service/statistics/ITrafficStatistics.h"

#include <openssl/crypto.h>

uint32_t XantPolicyHost::workerCount() const {
    return static_cast<uint32_t>(service_.workerCount());
}

// The port is in network byte order, as the running settings hold it.
uint16_t XantPolicyHost::tunnelPort() const {
    return service_.settings().PraxPort;
}

const std::vector<uint32_t>& XantPolicyHost::hostAddresses() const {
    return service_.hostAddressList();
}

// 1 gives Off and 2 gives Minimum; every other value, 0 included, gives Full.
AddPolicyLogType XantPolicyHost::addPolicyLogType() const {
    const uint8_t type = service_.settings().AddPolicyLogType;
    return type == 1 ? AddPolicyLogType::Off : type == 2 ? AddPolicyLogType::Minimum : AddPolicyLogType::Full;
}

void XantPolicyHost::countStateChange() {
    service_.countStateChange();
}

void XantPolicyHost::routeRequest(uint32_t outerDestination) {
    service_.routing().probeRoute(outerDestination, service_.settings().PraxPort);
}

// The second address comes first here, but deleteUserTrafficsInfo takes it last. The traffic
// record is erased only on a release, and the statistics object may be null.
void XantPolicyHost::releaseUserAddresses(bool release, uint32_t secondAddress, uint32_t address) {
    service_.virtualAddresses().releaseUser(release, secondAddress, address);
    if (release) {
        if (quilox::ITrafficStatistics* statistics = service_.trafficStatistics()) {
            statistics->deleteUserTrafficsInfo(address, secondAddress, true);
        }
    }
}

bool XantPolicyHost::getPraxGSPADs(std::vector<GSPADItem>& items) {
    return getPraxGSPADsInClient(items);
}

bool XantPolicyHost::getPraxGSPADsInClient(std::vector<GSPADItem>&) {
    SystemPolicyRepository store(&XantLogger::logCommons);
    std::vector<quilox::ModernPolicy> stored = store.read();
    if (stored.empty()) {
        return true;
    }
    std::vector<GSPADItem> items;
    ClientWizardPolicyQuadRouter router(service_.hostAddressList());
    router.createCorrectWizardPolicyBuffer(stored, items);
    // A rejected policy is only logged; the items made from the others are still inserted.
    for (const std::string& reason : router.rejected()) {
        XantLogger::logPolicies(spdlog::level::err, "Stored system policy not applied: " + reason);
    }
    applyWizardPolicies(items);
    // Wiping has to follow the insertion. It overwrites the whole object, so GSPADItem must stay
    // plain data: a member that owns memory would lose its pointer.
    for (GSPADItem& item : items) {
        OPENSSL_cleanse(&item, sizeof item);
    }
    for (quilox::ModernPolicy& policy : stored) {
        policy.wipeKeys();
    }
    return true;
}

void XantPolicyHost::applyWizardPolicies(const std::vector<GSPADItem>& items) {
    if (!items.empty()) {
        service_.policies().InsertGPol(items, false);
    }
}

// An empty result is passed on after its reason is logged, so the caller has to handle a missing
// key.
std::optional<PredefinedPolicyKeyBytes> XantPolicyHost::predefinedPolicyKey() {
    std::string reason;
    std::optional<PredefinedPolicyKeyBytes> key = readPredefinedPolicyKey(PREDEFINED_POLICY_KEY_FILE, reason);
    if (!key) {
        XantLogger::logCommons(spdlog::level::err, reason);
    }
    return key;
}
