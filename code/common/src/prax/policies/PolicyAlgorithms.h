// The algorithms a policy entry may use, checked by one rule everywhere an entry is made.
#pragma once

#include <cstdint>
#include <string>

// The hash must be a registered digest; the cipher 0 (no encryption) or a registered block
// cipher.
bool policyAlgorithmsSupported(uint32_t hashAlg, uint32_t cipherAlg);
// Registered name of an algorithm id; empty when the library does not know it.
std::string policyAlgorithmName(uint32_t id);
// Id of a registered name; 0 when unknown.
uint32_t policyAlgorithmId(const std::string& name);
