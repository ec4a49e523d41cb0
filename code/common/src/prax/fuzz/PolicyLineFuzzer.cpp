// Fuzzes the policy line reader: single lines through toSpadEntry, the text and match of
// what it gives, and the whole input as a policy file into the lists.
#include "policies/tests/PolicyTestSupport.h"

#include <CryptoLibrary.h>

#include <sstream>
#include <string>

using namespace policytest;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CryptoPluginInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (auto entry = toSpadEntry("prax_spad " + input, htons(999), ip("192.168.1.10"), &error)) {
        (void)entry->toString(AddPolicyLogType::Full);
        (void)entry->toString(AddPolicyLogType::Minimum);
        std::string traffic;
        const std::vector<uint32_t> hosts{ip("192.168.1.10")};
        entry->match(&traffic, packet("10.1.2.3", "192.168.1.10", 6, 1000, 2000), ip("10.1.2.3"), hosts);
        entry->match(&traffic, packet("10.1.2.3", "192.168.1.10", 17, 0, 0, 185), 0, hosts);
    }
    static FakeHost host;
    CPolicyLists lists(host);
    std::istringstream file(input);
    lists.readSpadFiles(file, PolicyList::HostInbound, PolicyList::HostOutbound);
    (void)lists.findISPAD(packet("10.1.2.3", "192.168.1.10", 6, 1000, 2000));
    (void)lists.findOSPAD(packet("192.168.1.10", "10.1.2.3", 17, 2000, 1000));
    return 0;
}
