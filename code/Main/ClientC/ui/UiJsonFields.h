#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "Server.h"
#include "Zone.h"

namespace quilox
{
// Reads the JSON of a user interface, which is outside input: a missing key, a value of another
// type or out of range, or a text too long for its record field throws
// Poco::InvalidArgumentException naming the key; nothing is cut or wrapped.
namespace UiJsonFields
{
// Any JSON value; text that does not parse throws with the given message.
nlohmann::json parse(const std::wstring& text, const std::string& message);
// An object, or throws with the message.
nlohmann::json parseObject(const std::wstring& text, const std::string& message);

const nlohmann::json& member(const nlohmann::json& object, const char* key);
std::string text(const nlohmann::json& object, const char* key, std::size_t maxBytes = std::string::npos);
std::uint32_t number(const nlohmann::json& object, const char* key, std::uint32_t max);
bool flag(const nlohmann::json& object, const char* key);
// Absent is false.
bool optionalFlag(const nlohmann::json& object, const char* key);
const nlohmann::json& array(const nlohmann::json& object, const char* key);

// A zone object: zone number = "number" & 7, "name", "userID", "serverSelectionMode" (1 or 0).
Zone zone(const nlohmann::json& object, const char* numberKey);
// A server object of zone number "zoneNumber" & 7 (or the given zone when zoneKey is null):
// "id", "name", "address" (IPv4 text: four bytes; a host name, or any address when keepText: the text),
// "port", "weight" (at most 100), "active".
Server server(const nlohmann::json& object, const char* zoneKey, std::uint8_t zone, bool keepText);
} // namespace UiJsonFields
} // namespace quilox
