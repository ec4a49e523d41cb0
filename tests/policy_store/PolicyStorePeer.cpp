// Command-line peer for the independent store check:
//   write FILE PASSWORD   records (944 bytes each) from standard input into a store
//   read FILE PASSWORD    the records of a store to standard output
#include "policies/SystemPolicyRepository.h"

#include <CryptoLibrary.h>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: policy_store_peer write|read FILE PASSWORD\n";
        return 2;
    }
    CryptoPluginInit();
    spdlog::set_default_logger(spdlog::stderr_logger_mt("policy_store_peer"));  // stdout carries records
    const std::string command = argv[1];
    SystemPolicyRepository store(argv[2], std::string(argv[3]));
    if (command == "write") {
        std::vector<char> input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
        std::vector<quilox::ModernPolicy> policies(input.size() / sizeof(quilox::ModernPolicy));
        std::memcpy(policies.data(), input.data(), policies.size() * sizeof(quilox::ModernPolicy));
        return store.write(policies) ? 0 : 1;
    }
    if (command == "read") {
        const auto policies = store.read();
        std::fwrite(policies.data(), sizeof(quilox::ModernPolicy), policies.size(), stdout);
        return 0;
    }
    return 2;
}
