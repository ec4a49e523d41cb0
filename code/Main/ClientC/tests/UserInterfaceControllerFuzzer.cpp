// Arbitrary JSON for the user interface controller's connect and saveZonesInfo: every input gets
// a result message, nothing escapes and nothing reads past a record field.

#include <cstddef>
#include <cstdint>
#include <string>

#include <Poco/Exception.h>

#include "Config/ConfigFile.h"
#include "TokenExceptions.h"
#include "UserInterfaceController.h"
#include "Utilities/TextConversions.h"

using namespace quilox;

namespace
{
struct QuietApplication : UiApplicationPort
{
    void connectToServer(const Zone& zone, const std::vector<Server>& servers, const std::wstring&) override
    {
        // Read the records back as the connection would.
        sink += zone.name().size() + zone.userId();
        for (const auto& server : servers)
            sink += server.name().size() + server.addressText().size() + server.weight();
    }
    void disconnectByZone(std::uint8_t, const std::string&, const std::string&) override {}
    void disconnectFromAllServers() override {}
    void onStartup() override {}
    std::size_t sink = 0;
};

// No token is attached.
struct NoTokens : UiTokenPort
{
    std::recursive_mutex& getMutex() override { return mutex; }
    std::vector<QuiloxToken*> getAttachedTokens() override { return {}; }
    QuiloxToken* getToken(std::size_t) override { throw Poco::InvalidArgumentException("There is no token."); }
    QuiloxToken* getCurrentToken() override { throw TokenLib::TokenNotFoundException(); }
    void openToken(long) override {}
    void addVirtualToken(const std::wstring&) override {}
    void removeVirtualToken(long) override {}
    void changeTokenName(long, const std::wstring&, const std::wstring&) override {}
    void changeTokenPin(long, const std::wstring&, const std::wstring&) override {}
    void changeTokenPuk(long, const std::wstring&, const std::wstring&) override {}
    void setTokenPin(long, const std::wstring&, const std::wstring&) override {}
    void changeTokenPraxPort(long, const std::wstring&, std::uint16_t) override {}
    void saveZoneInfo(long, const std::wstring&, std::uint8_t, const std::vector<Zone>&, const std::vector<Server>&,
                      const std::vector<std::pair<std::uint8_t, std::string>>&) override
    {
    }
    std::recursive_mutex mutex;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QuietApplication application;
    static NoTokens tokens;
    static ConfigFile settings(L"/tmp/quilox-ui-controller-fuzz.ini");
    static UserInterfaceController controller(application, tokens, settings, nullptr, std::make_shared<MfaAnswers>());
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // Even selectors read the bytes as UTF-8, odd ones one wide character per byte.
    const auto wide = [&](const std::string& part) {
        return data[0] & 1 ? Utilities::to_tstring(part) : Utilities::from_utf8(part);
    };
    std::wstring result;
    if (data[0] & 2)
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
