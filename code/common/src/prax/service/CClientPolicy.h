// Turns the parts of one policy request into policy entries and items for the service's
// policy lists, and asks the service for a restart where the client needs one.
#pragma once

#include "policies/ClientWizardPolicyQuadRouter.h"
#include "policies/GSPADItem.h"
#include "policies/SpadEntry.h"
#include "policies/SystemPolicyRepository.h"

#include "prax_c.pb.h"

#include <cstdint>
#include <memory>
#include <vector>

class ServiceControl;

class CClientPolicy {
public:
    explicit CClientPolicy(ServiceControl& service);

    void readClientConnectionInfo(const quilox::prax_c_messages::ClientConnectionInfo& info);
    void readModernPolicies(const quilox::messages::ModernPoliciesMessage& message);
    void readAdvancedPolicies(const quilox::messages::AdvancedPoliciesMessage& message);
    void readSimplePolicies(const quilox::prax_c_messages::ServerAccessPoliciesMessage& message);
    // Throws std::runtime_error with the reason when the store cannot be written (none is left).
    void saveSystemPolicies(const std::vector<quilox::ModernPolicy>& policies);
    bool removeSystemPolicies();
    void applyModernPolicies(const std::vector<quilox::ModernPolicy>& policies);
    void makePATPolicies(CSPADEntry& entry) const;
    void internalRestartService(bool force);
    // Adds the predefined client policies unless all were added since the last (re)start.
    void addPredefinedOnce();

    // The four entries of one server access policy, in the order they are added.
    std::vector<std::unique_ptr<CSPADEntry>> simpleEntries(const quilox::prax_c_messages::ServerAccessPolicy& policy) const;
    // One item of an advanced policy (numbers unchanged).
    static GSPADItem advancedItem(const quilox::messages::AdvancedPolicy& policy);

    uint32_t clientAddress = 0;
    uint32_t connectedServerAddress = 0;
    uint32_t userId = 0;
    uint32_t receivedServerAddress = 0;

private:
    ServiceControl& service_;
    SystemPolicyRepository store_;
};
