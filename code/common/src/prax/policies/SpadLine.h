// The one-line text form of a policy entry in the policy files.
#pragma once

#include "policies/SpadEntry.h"

#include <cstdint>
#include <memory>
#include <string>

// Parses "prax_spad [user] direction source destination protocol sport dport vip action
// srange drange compress [hash hashkey cipher cipherkey nat spi [outersrc outerdst]]".
// `tunnelPort` (network order) and `hostAddress` stand in for omitted outer ports and "me".
// A line whose first word is not "prax_spad" gives none and leaves `error` empty; a
// malformed line gives none and the reason in `error` (which never quotes a key).
std::unique_ptr<CSPADEntry> toSpadEntry(const std::string& line, uint16_t tunnelPort,
                                        uint32_t hostAddress, std::string* error = nullptr);

// Longest key text: two digits per byte of the key field.
constexpr std::size_t SPAD_KEY_HEX_DIGITS = 2 * PRAX_KEY_BYTES;
