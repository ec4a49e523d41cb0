// The key of the built-in policy entries, shared with the gateways.
#pragma once

#include "policies/PolicyHost.h"

#include <optional>
#include <string>

// Root-only file holding the key as 32 hexadecimal digits.
constexpr const char* PREDEFINED_POLICY_KEY_FILE = "/etc/xant/predefined_policy.key";

// Exactly 32 hexadecimal digits, blanks around them allowed; anything else gives none.
std::optional<PredefinedPolicyKeyBytes> parsePredefinedPolicyKey(const std::string& text);

// Reads the key from a regular file owned by root without access for group or others. None
// with the reason in `reason` (which never holds key material) when the file is missing,
// open to others or not a key.
std::optional<PredefinedPolicyKeyBytes> readPredefinedPolicyKey(const std::string& path,
                                                                std::string& reason);
