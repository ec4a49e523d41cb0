// The tunnel service as host of its policy lists.
#pragma once

#include "policies/PolicyHost.h"

class ServiceControl;

class XantPolicyHost final : public IPolicyHost {
public:
    explicit XantPolicyHost(ServiceControl& service) : service_(service) {}

    uint32_t workerCount() const override;
    uint16_t tunnelPort() const override;
    const std::vector<uint32_t>& hostAddresses() const override;
    AddPolicyLogType addPolicyLogType() const override;
    void countStateChange() override;
    void routeRequest(uint32_t outerDestination) override;
    void releaseUserAddresses(bool release, uint32_t secondAddress, uint32_t address) override;
    // = getPraxGSPADsInClient.
    bool getPraxGSPADs(std::vector<GSPADItem>& items) override;
    // The stored system policies, expanded and inserted with applyWizardPolicies; hands no
    // items back. Called under the service lock.
    bool getPraxGSPADsInClient(std::vector<GSPADItem>& items);
    // Inserts the items ahead of the general entries (under the service lock).
    void applyWizardPolicies(const std::vector<GSPADItem>& items);
    std::optional<PredefinedPolicyKeyBytes> predefinedPolicyKey() override;

private:
    ServiceControl& service_;
};
