// Arbitrary JSON for the user interface controller's connect and saveZonesInfo: every input gets
// a result message, nothing escapes and nothing reads past a record field.

#include <cstddef>
#include <cstdint>
#include <string>

#include <Poco/Exception.h>
#include <nlohmann/json.hpp>

#include "Config/ConfigFile.h"
#include "FuzzScratchDirectory.h"
#include "ui/tests/UiFakes.h"
#include "ui/UserInterfaceController.h"
#include "Utilities/TextConversions.h"

using namespace quilox;

namespace
{
// A valid zone, then one change per two input bytes: a key of the zone or of one of its servers
// set to one of the values a careless or hostile interface might send. Reaches the record
// building that random bytes seldom do.
std::string structured(const std::uint8_t* data, std::size_t size)
{
    using Json = nlohmann::json;
    const Json server = {{"id", 7}, {"name", "gw"}, {"address", "192.0.2.1"}, {"port", 999}, {"weight", 100},
                         {"active", true}, {"zoneNumber", 1}};
    Json zone = {{"number", 1}, {"name", "Office"}, {"userID", 12}, {"serverSelectionMode", 1},
                 {"default", true}, {"authenticationKey", std::string(64, 'A')}, {"servers", {server, server}}};
    static const char* const keys[] = {"number", "name", "userID", "serverSelectionMode", "servers", "default",
                                       "authenticationKey", "id", "address", "port", "weight", "active",
                                       "zoneNumber"};
    const Json values[] = {Json(), true, false, 0, -1, 1, 7, 8, 100, 101, 255, 65535, 65536, 4294967295LL,
                           4294967296LL, -4294967296LL, 1.5, "", "x", std::string(32, 'a'), std::string(33, 'a'),
                           "2001:db8::1", "::ffff:192.0.2.1", "192.0.2.300", "vpn.example.org", "\xff\xfe",
                           std::string(63, 'A'), Json::array(), Json::object(), Json::array({1, "a"})};
    for (std::size_t i = 0; i + 1 < size; i += 2)
    {
        const char* key = keys[data[i] % (sizeof keys / sizeof *keys)];
        const Json& value = values[data[i + 1] % (sizeof values / sizeof *values)];
        const bool inServer = data[i] & 0x80 && zone["servers"].is_array() && !zone["servers"].empty();
        Json& target = inServer ? zone["servers"][data[i] & 0x40 ? 1 % zone["servers"].size() : 0] : zone;
        if (target.is_object())
            target[key] = value;
    }
    return zone.dump(-1, ' ', false, Json::error_handler_t::replace);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static test::QuietApplication application;
    static test::NoTokens tokens;
    static ConfigFile settings(Utilities::from_utf8(fuzzScratchDirectory().file("client.ini")));
    static UserInterfaceController controller(application, tokens, settings, nullptr, std::make_shared<MfaAnswers>());
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // Bit 2 of the selector: a structured zone. Otherwise the bytes themselves: as UTF-8 (bit 0
    // clear) or one wide character per byte.
    const auto wide = [&](const std::string& part) {
        return data[0] & 1 ? Utilities::to_tstring(part) : Utilities::from_utf8(part);
    };
    std::wstring result;
    if (data[0] & 4)
    {
        const std::string zone = structured(data + 1, size - 1);
        if (data[0] & 2)
        {
            const auto parsed = nlohmann::json::parse(zone);
            result = controller.saveZonesInfo(0, L"1234", Utilities::from_utf8("[" + zone + "]"),
                                              Utilities::from_utf8(parsed["servers"].dump()), L"");
        }
        else
            result = controller.connect(Utilities::from_utf8(zone), L"1234");
    }
    else if (data[0] & 2)
    {
        const auto split = text.find('\0');
        const std::string zones = text.substr(0, split);
        const std::string servers = split == std::string::npos ? std::string("[]") : text.substr(split + 1);
        result = controller.saveZonesInfo(0, L"1234", wide(zones), wide(servers), L"");
    }
    else
        result = controller.connect(wide(text), L"1234");
    // Every refusal is a result message; a success of connect is the empty text.
    if (!result.empty() && result.rfind(L"{\"type\":", 0) != 0)
        __builtin_trap();
    return 0;
}
