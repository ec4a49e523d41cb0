// Arbitrary JSON for the user interface's option operations (more, script, log and TCP MSS
// options), arbitrary zones files for its import, and texts for its token operations, against
// an option file in a private folder. Every input gets a result message; what an operation
// reports saved is what the option file holds afterwards, read again from the file, and the
// file holds no section or key the operations do not write. Byte 0 picks the operation; the
// rest is its text (UTF-8).
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <set>
#include <string>

#include <Poco/Exception.h>
#include <nlohmann/json.hpp>

#include "Config/ConfigFile.h"
#include "FuzzScratchDirectory.h"
#include "ui/tests/UiFakes.h"
#include "ui/UserInterfaceController.h"
#include "Utilities/TextConversions.h"

using namespace quilox;
using Json = nlohmann::json;

namespace
{
void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The sections and keys the option operations write.
const std::set<std::string> kWritten = {"App/Language", "App/RunningMode", "App/CloseButtonFunctionality",
                                        "Session/EnableInfiniteTry", "Script/Preconnect", "Script/Connect",
                                        "Script/Disconnect", "Client_Log/Level", "Client_Log/Path",
                                        "XANT/LoggingTraffics", "XANT/TCPMSS"};

Json parsedResult(const std::wstring& result)
{
    const Json parsed = Json::parse(Utilities::to_utf8(result), nullptr, false);
    require(parsed.is_object() && parsed.contains("type") && parsed.contains("message"));
    return parsed;
}

bool saved(const std::wstring& result)
{
    return parsedResult(result)["type"] == "info";
}

// The option file as a fresh reader sees it: only written keys, and the saved values.
void checkOptionFile(const std::string& path, const std::map<std::string, std::string>& expected)
{
    const ConfigFile again(Utilities::from_utf8(path));
    for (const std::string& section : again.getAllSection())
        for (const std::string& key : again.getAllKeysInSection(section))
            require(kWritten.count(section + "/" + key) == 1);
    for (const auto& [where, value] : expected)
    {
        const std::size_t slash = where.find('/');
        require(again.getStringValue(where.substr(0, slash), where.substr(slash + 1), "\x01") == value);
    }
}

std::string textAt(const Json& object, const char* key)
{
    return object.contains(key) && object[key].is_string() ? object[key].get<std::string>() : std::string();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static test::QuietApplication application;
    static test::NoTokens tokens;
    static const std::string optionPath = fuzzScratchDirectory().file("client.ini");
    static const std::string zonesPath = fuzzScratchDirectory().file("zones.ini");
    static ConfigFile settings(Utilities::from_utf8(optionPath));
    static UserInterfaceController controller(application, tokens, settings, nullptr, std::make_shared<MfaAnswers>());
    if (size == 0 || size > 65536)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::wstring wide = Utilities::from_utf8(text);
    // What the operation was given, as the user interface's JSON reader sees it.
    const Json given = Json::parse(text, nullptr, false);
    const std::uint8_t index = static_cast<std::uint8_t>(size);
    switch (data[0] % 9)
    {
    case 0:
        if (saved(controller.saveMoreOption(wide)))
            checkOptionFile(optionPath, {{"App/Language", textAt(given, "language")},
                                         {"App/CloseButtonFunctionality", textAt(given, "closeButtonFunctionality")}});
        break;
    case 1:
        if (saved(controller.saveScriptOption(wide)))
            checkOptionFile(optionPath, {{"Script/Preconnect", textAt(given, "preconnectScript")},
                                         {"Script/Connect", textAt(given, "connectScript")},
                                         {"Script/Disconnect", textAt(given, "disconnectScript")}});
        break;
    case 2:
        if (saved(controller.saveLogOption(wide)))
            checkOptionFile(optionPath, {{"Client_Log/Level", textAt(given, "logMode")}});
        break;
    case 3:
        if (saved(controller.saveMss(wide)))
            checkOptionFile(optionPath, {});
        break;
    case 4:
    {
        std::ofstream(zonesPath, std::ios::binary | std::ios::trunc) << text;
        const Json zones = parsedResult(controller.readZonesFromFile(Utilities::from_utf8(zonesPath)));
        if (zones["type"] == "info")
            require(!Json::parse(zones["message"].get<std::string>(), nullptr, false).is_discarded());
        break;
    }
    case 5:
        parsedResult(controller.changeTokenName(index, L"1234", wide));
        break;
    case 6:
        parsedResult(controller.changeTokenPin(index, wide, wide));
        break;
    case 7:
        parsedResult(controller.addVirtualToken(wide));
        break;
    default:
        // Everything saved so far, as the user interface loads it.
        require(!Json::parse(Utilities::to_utf8(controller.loadOption()), nullptr, false).is_discarded());
        break;
    }
    return 0;
}
