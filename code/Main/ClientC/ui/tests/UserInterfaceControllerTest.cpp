// The user interface controller's JSON requests, on virtual token files and PKCS#12 file tokens
// registered in the sandbox's private /etc/xant/client.ini, with a fake application and host.

#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Config/ConfigFile.h"
#include "secondfactor/MfaHandler.h"
#include "framing/PayloadParse.h"
#include "TestScratchDirectory.h"
#include "TokenExceptions.h"
#include "tokens/ZonesFileHandler.h"
#include "ui/UserInterfaceController.h"
#include "Utilities/Exceptions.h"
#include "Utilities/TextConversions.h"
#include "messages.pb.h"

using namespace quilox;
using Json = nlohmann::json;

namespace
{
using namespace std::chrono_literals;
const std::string kOptions = "/etc/xant/client.ini";

// Records what the controller asks of the application, in call order, so that a test can compare
// it afterwards. No connection is made.
struct FakeApplication : UiApplicationPort
{
    void connectToServer(const Zone& zone, const std::vector<Server>& servers, const std::wstring& pin) override
    {
        // Recorded before the throw below, so a connect that ends in the forced PIN change is
        // still counted.
        connected.push_back({zone, servers, pin});
        if (forceChangePin)
            throw ForceChangePinException();
    }
    void disconnectByZone(std::uint8_t zone, const std::string& clientMessage, const std::string& serverMessage) override
    {
        // The user's questions are already answered when the zone goes.
        questionOpenAtDisconnect = answers->giveOtp("late") || answers->giveChoice({});
        // to_string takes the zone as an int, so zone 3 gives the digit "3" and not the character
        // with code 3.
        disconnected.push_back(std::to_string(zone) + " " + clientMessage + " " + serverMessage);
    }
    void disconnectFromAllServers() override { ++allDisconnected; }
    void onStartup() override { ++startups; }

    struct Connect
    {
        Zone zone;
        std::vector<Server> servers;
        std::wstring pin;
    };
    std::vector<Connect> connected;
    std::vector<std::string> disconnected;
    int allDisconnected = 0;
    int startups = 0;
    bool forceChangePin = false;
    // Starts true, so a check for false passes only if disconnectByZone ran and both late answers
    // were turned down.
    bool questionOpenAtDisconnect = true;
    // Must be set before disconnectByZone is called, which uses it unchecked. SetUp puts in the
    // same object that the controller gets.
    std::shared_ptr<MfaAnswers> answers;
};

// Keeps the ids of the messages and the window and tray calls in two separate lists. A test can
// hook onNotice to act as the user at the moment a message arrives.
struct RecordingHost : IUserInterfaceHost
{
    void sendMessage(void* payload, unsigned id) override
    {
        notices.push_back(id);
        // The hook runs inside sendMessage, on the sender's thread, so an answer it gives is in
        // place before the sender goes on.
        if (onNotice)
            onNotice(id);
        // Done last, once the hook has returned. The id goes along with the untyped pointer, since
        // the pointer alone does not say what it holds.
        UserInterfaceMessage::freePayload(payload, id);
    }
    void changeSystemTrayIcon(unsigned icon) override { calls.push_back("icon " + std::to_string(icon)); }
    void setLogoutMenuItemEnable(bool on) override { calls.push_back(std::string("logout ") + (on ? "on" : "off")); }
    void createSimpleModeWindow() override { calls.push_back("simple"); }
    void createAdvancedModeWindow() override { calls.push_back("advanced"); }

    std::vector<unsigned> notices;
    std::vector<std::string> calls;
    std::function<void(unsigned)> onNotice;
};

std::string narrow(const std::wstring& text) { return Utilities::to_utf8(text); }
std::wstring wide(const std::string& text) { return Utilities::from_utf8(text); }
// Serialises first. A std::string takes the overload above and is passed on unchanged, which lets
// the tests send broken JSON too.
std::wstring wide(const Json& json) { return wide(json.dump()); }

// The expected results are compared as parsed JSON, so the order of the keys in the reply does not
// matter here.
Json error(const std::string& message) { return Json{{"type", "err"}, {"message", message}}; }
Json info(const std::string& message) { return Json{{"type", "info"}, {"message", message}}; }

// A successful connect returns the empty text, which Json::parse would reject with an exception.
// It becomes null instead, which differs from any error object and so shows up as a plain
// mismatch.
Json parsed(const std::wstring& text) { return text.empty() ? Json() : Json::parse(narrow(text)); }

// Has no zoneNumber: connect gives the servers the number of their zone, while the tests of
// saveZonesInfo must add the key themselves.
Json goodServer()
{
    return Json{{"id", 7}, {"name", "gw"}, {"address", "192.0.2.10"}, {"port", 999}, {"weight", 100}, {"active", true}};
}

// Holds enough for connect to succeed, so a test that changes one key knows which key caused the
// refusal. "default" and "authenticationKey" are left out, as connect does not insist on them.
Json goodZone()
{
    return Json{{"number", 2}, {"name", "Office"}, {"userID", 4321}, {"serverSelectionMode", 1},
                {"servers", Json::array({goodServer()})}};
}

// Builds a controller over real token and settings files, with the application and the host
// replaced by the recorders above. A test that needs virtual tokens makes them first and then
// calls registerTokens, which replaces the controller made in SetUp.
class UserInterfaceControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // registerTokens overwrites a file below /etc, so nothing may run outside the sandbox.
        // After a skip the test body is left out but TearDown still runs, and therefore has to
        // cope with pointers that were never set.
        if (::getenv("QUILOX_SANDBOX") == nullptr)
            GTEST_SKIP() << "needs the sandbox's private /etc";
        application.answers = answers;
        // MfaHandler is not given the host, yet its questions reach it: they go through this
        // object, so it has to exist before a test asks one.
        installed = std::make_unique<UserInterfaceMessage>(host);
        settingsFile = std::make_unique<ConfigFile>(wide(scratch.file("settings.ini")));
        // An empty list still creates the token port and the controller, so tests without tokens
        // can use them at once.
        registerTokens({});
    }
    void TearDown() override
    {
        // The controller goes first because it was built on the host, the settings and the port to
        // the token manager, which is released at the end.
        controller.reset();
        installed.reset();
        UserInterfaceMessage none(nullptr);
        ClientTokenManager::release();
    }

    // Also makes the controller anew over the token manager of the new settings.
    void registerTokens(const std::vector<std::string>& paths)
    {
        // The old controller works through a port made from the manager, so it must be gone before
        // the manager is released.
        controller.reset();
        ClientTokenManager::release();
        std::string text;
        // Each path ends in a semicolon, the last one too: two tokens give "Path=a;b;" and none
        // gives "Path=".
        for (const auto& path : paths)
            text += path + ";";
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before reload reads it. Truncating drops the tokens of an earlier call.
        std::ofstream(kOptions, std::ios::trunc) << "[Token]\nPath=" << text << "\n";
        // Has to come before instance() below, so that the new token manager is made from the new
        // paths. The settings file is kept, so saved options survive this call.
        configInstance().reload();
        tokenPort = std::make_unique<ClientTokenManagerUiPort>(ClientTokenManager::instance());
        controller = std::make_unique<UserInterfaceController>(application, *tokenPort, *settingsFile, host, answers);
    }

    // Call before registerTokens: the token manager is released afterwards.
    std::string makeVirtualToken(const std::string& name, const std::string& tokenName, std::uint8_t minPin)
    {
        const std::string path = scratch.file(name);
        // Creates the token file, then logs in as its user to set the name and the PIN policy. The
        // PIN is 1234, which the tests pass on in their requests.
        auto& manager = QuiloxTokenManager::instance();
        manager.createVirtualToken(wide(path), Utilities::Binary(std::string("00112233445566778899AABBCCDDEEFF")),
                                   L"1234");
        auto* token = manager.attach(wide(path), TokenLib::Token::Virtual);
        token->open();
        token->login(TokenLib::Token::User, L"1234");
        token->setName(wide(tokenName));
        token->setMinPinLength(minPin);
        token->setForcePinComplexity(true);
        token->writeBitwiseFields();
        token->logout();
        // From here until the next registerTokens there is no controller, so a test must not use
        // it in between.
        controller.reset();
        QuiloxTokenManager::release();
        return path;
    }

    // Makes a self-signed certificate with its key and packs both into a PKCS#12 file with the
    // password 1234, the PIN that the test sends. The key and the certificate stay beside it, as
    // name.key and name.pem.
    std::string makePfx(const std::string& name)
    {
        const std::string pfx = scratch.file(name);
        const std::string key = scratch.file(name + ".key");
        const std::string pem = scratch.file(name + ".pem");
        const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=me -days 2 -keyout " + key +
                                 " -out " + pem + " 2>/dev/null && openssl pkcs12 -export -in " + pem + " -inkey " +
                                 key + " -out " + pfx + " -passout pass:1234";
        // The assertion that ends a test at once needs a void function, so a failure here is only
        // noted. The caller's check of attachFile then stops the test.
        EXPECT_EQ(0, std::system(make.c_str()));
        return pfx;
    }

    // Declared first and so destroyed last, after the members that work with files inside it.
    TestScratchDirectory scratch{"/tmp/ui-controller"};
    std::shared_ptr<MfaAnswers> answers = std::make_shared<MfaAnswers>();
    FakeApplication application;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::unique_ptr<UserInterfaceMessage> installed;
    std::unique_ptr<ConfigFile> settingsFile;
    std::unique_ptr<ClientTokenManagerUiPort> tokenPort;
    // Declared after everything it is built from, so it would be destroyed before them even
    // without the reset in TearDown.
    std::unique_ptr<UserInterfaceController> controller;
};

TEST_F(UserInterfaceControllerTest, ConnectReadsTheZoneAndItsServers)
{
    Json zone = goodZone();
    zone["number"] = 10; // & 7
    // Sits on the limits that must still pass: a name of exactly 32 bytes, the highest port and
    // the lowest weight. It is also inactive, which shows that connect hands on disabled servers
    // instead of dropping them.
    zone["servers"].push_back(Json{{"id", 8}, {"name", std::string(32, 'n')}, {"address", "vpn.example.org"},
                                   {"port", 65535}, {"weight", 0}, {"active", false}});
    EXPECT_EQ(L"", controller->connect(wide(zone), L"1234"));
    ASSERT_EQ(1u, application.connected.size());
    const auto& c = application.connected[0];
    // 10 is binary 1010, and its low three bits are 010, which is 2. Zone numbers therefore stay
    // within 0 to 7.
    EXPECT_EQ(2, c.zone.zoneNumber());
    EXPECT_EQ("Office", c.zone.name());
    EXPECT_EQ(4321u, c.zone.userId());
    EXPECT_TRUE(c.zone.isSequential());
    EXPECT_EQ(L"1234", c.pin);
    ASSERT_EQ(2u, c.servers.size());
    // The kind follows from the text of the address: four decimal parts become IPv4 bytes, while
    // vpn.example.org below is kept as a host name.
    EXPECT_EQ(Server::IPv4, c.servers[0].addressKind());
    EXPECT_EQ((std::array<std::uint8_t, 4>{192, 0, 2, 10}), c.servers[0].ipv4Bytes());
    // Taken from the zone after the mask, as the server's JSON names no zone.
    EXPECT_EQ(2, c.servers[0].zoneNumber());
    EXPECT_EQ(100, c.servers[0].weight());
    EXPECT_TRUE(c.servers[0].isEnabled());
    EXPECT_EQ(Server::HostName, c.servers[1].addressKind());
    EXPECT_EQ("vpn.example.org", c.servers[1].addressText());
    EXPECT_EQ(std::string(32, 'n'), c.servers[1].name());
    EXPECT_EQ(65535, c.servers[1].tunnelPort());
    EXPECT_FALSE(c.servers[1].isEnabled());
}

TEST_F(UserInterfaceControllerTest, ConnectRefusesBadZoneJson)
{
    // Each of these helpers spoils a single key of an otherwise good zone, so the expected message
    // can only come from that key.
    const auto zoneWith = [](const char* key, const Json& value) {
        Json zone = goodZone();
        zone[key] = value;
        return zone.dump();
    };
    const auto serverWith = [](const char* key, const Json& value) {
        Json zone = goodZone();
        zone["servers"][0][key] = value;
        return zone.dump();
    };
    const auto serverWithout = [](const char* key) {
        Json zone = goodZone();
        zone["servers"][0].erase(key);
        return zone.dump();
    };
    // Pairs of a request and the message it must get. The deeply nested lists must end in an
    // ordinary refusal, as the whole text and as the value of a key. 4294967296 and 65536 are one
    // past the 32-bit and 16-bit ranges and would turn into 0 if they were cut down. A weight of
    // 255 fits a byte and is refused all the same. A list entry that is no object is reported
    // through "id", the first key looked up in it. A null id has the wrong type, whereas an erased
    // address is missing.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "The zone is not a JSON object."},
        {"{\"number\": 1,", "The zone is not a JSON object."},
        {"[1, 2]", "The zone is not a JSON object."},
        {"\"text\"", "The zone is not a JSON object."},
        {std::string(100000, '[') + std::string(100000, ']'), "The zone is not a JSON object."},
        {"{\"number\": " + std::string(100000, '[') + std::string(100000, ']') + "}", "\"number\" is not a whole number."},
        {zoneWith("name", std::string(33, 'z')), "\"name\" is longer than 32 bytes."},
        {zoneWith("name", 5), "\"name\" is not a text."},
        {zoneWith("userID", -1), "\"userID\" is outside 0 to 4294967295."},
        {zoneWith("userID", 4294967296LL), "\"userID\" is outside 0 to 4294967295."},
        {zoneWith("userID", 1.5), "\"userID\" is not a whole number."},
        {zoneWith("number", "2"), "\"number\" is not a whole number."},
        {zoneWith("serverSelectionMode", 2), "\"serverSelectionMode\" is outside 0 to 1."},
        {zoneWith("servers", Json::object()), "\"servers\" is not a list."},
        {zoneWith("servers", Json::array({1})), "\"id\" belongs to an object, and the value is none."},
        {serverWith("name", std::string(33, 'n')), "\"name\" is longer than 32 bytes."},
        {serverWith("address", std::string(33, 'a')), "\"address\" is longer than 32 bytes."},
        {serverWith("address", "2001:db8::1"), "\"address\" is an IPv6 address, which a server record cannot hold."},
        {serverWith("weight", 101), "\"weight\" is outside 0 to 100."},
        {serverWith("weight", 255), "\"weight\" is outside 0 to 100."},
        {serverWith("port", 65536), "\"port\" is outside 0 to 65535."},
        {serverWith("port", "999"), "\"port\" is not a whole number."},
        {serverWith("active", 1), "\"active\" is not true or false."},
        {serverWith("id", Json()), "\"id\" is not a whole number."},
        {serverWithout("address"), "\"address\" is missing."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        // The request is a std::string, so it is sent as it stands, broken or not.
        EXPECT_EQ(error(c.second), parsed(controller->connect(wide(c.first), L"1234")));
    }
    // Nothing half-read reaches the application.
    EXPECT_TRUE(application.connected.empty());
    // A wide text that is no Unicode is refused as well.
    EXPECT_EQ(error("The zone is not a JSON object."), parsed(controller->connect(std::wstring(1, wchar_t(0xD800)), L"")));
}

TEST_F(UserInterfaceControllerTest, ForcedPinChangeShowsTheDialog)
{
    // The fake then throws from connectToServer. The controller must turn that into an error
    // message and send the host exactly one notice, the one that opens the dialog.
    application.forceChangePin = true;
    EXPECT_EQ(error("Manager has forced user to change pin."), parsed(controller->connect(wide(goodZone()), L"1")));
    EXPECT_EQ(std::vector<unsigned>{MessageID::ShowChangePinDialog}, host->notices);
}

TEST_F(UserInterfaceControllerTest, SecondFactorAnswersAndDisconnect)
{
    // Shares the answers object with the controller: what setOtp or setSelectedMfa puts in on one
    // side is what the handler waits for on the other. The five seconds limit the wait if no
    // answer comes.
    MfaHandler handler(answers, 5s);
    // A code typed in the interface while the question shows.
    host->onNotice = [this](unsigned id) {
        if (id == MessageID::ReadOtp)
            controller->setOtp("424242");
        if (id == MessageID::SelectMfaMethodOrCode)
            controller->setSelectedMfa(false, "otp");
    };
    EXPECT_EQ("424242", parsePayload<messages::MfaOTP>(handler.getOtpMessage(1, "otp", "", 0)).otp());
    messages::MfaTypeRequest offered;
    // Both types are offered, and the hook picks the second, so the result cannot come from simply
    // taking the first one.
    offered.add_types(static_cast<messages::MfaType>(MfaHandler::getMfaMethodId("totp")));
    offered.add_types(static_cast<messages::MfaType>(MfaHandler::getMfaMethodId("otp")));
    Message question(FrameType::MfaOfferedTypes);
    question.setPayload(offered);
    const auto choice = handler.getMethodOrCodeFromUser(question, 1);
    // The false given to setSelectedMfa arrives as kMethod, with the name of the method as its
    // text.
    EXPECT_EQ(MfaMethodOrOtp::kMethod, choice.kind);
    EXPECT_EQ("otp", choice.text);

    // The user's disconnect while both questions wait: both end empty, then the zone goes.
    host->onNotice = nullptr;
    // Tells the test thread that the question is showing. A promise can be set only once, so this
    // part of the test may cause just one ReadOtp notice.
    std::promise<void> codeShown;
    host->onNotice = [&codeShown](unsigned id) {
        if (id == MessageID::ReadOtp)
            codeShown.set_value();
    };
    // Needs a thread of its own. With a deferred start the question would be asked only at
    // code.get(), and the wait for codeShown before it would never end.
    auto code = std::async(std::launch::async, [&] {
        try
        {
            handler.getOtpMessage(3, "totp", "", 0);
            return std::string("answered");
        }
        catch (const Poco::Exception& e)
        {
            // Handed back as text, so that the test can tell a cancelled question from one that
            // got a code.
            return e.message();
        }
    });
    // Without this wait the disconnect could run before the question is open and would have
    // nothing to cancel.
    codeShown.get_future().wait();
    controller->disconnect(3, "User logout");
    EXPECT_EQ("Login canceled by user.", code.get());
    // The single reason given to disconnect is used for both the client's and the server's
    // message.
    EXPECT_EQ(std::vector<std::string>{"3 User logout User logout"}, application.disconnected);
    EXPECT_FALSE(application.questionOpenAtDisconnect);

    // An answer with no open question is dropped.
    controller->setOtp("999");
    // The question opens only after the answer came. Had the 999 been kept, the wait below would
    // return it instead of running out empty after 10 ms.
    answers->openOtp();
    EXPECT_EQ("", answers->waitOtp(10ms));
}

TEST_F(UserInterfaceControllerTest, ZonesSavedOnAVirtualTokenAndListed)
{
    // The token is made while the argument is evaluated, thus before registerTokens starts, which
    // is the order makeVirtualToken needs.
    registerTokens({makeVirtualToken("zones.usf", "", 4)});
    // The second zone is sent as 9, binary 1001, and comes back as 1. The servers below already
    // name it as 1, so they match only once the zone's number has been masked.
    const Json zones = Json::array(
        {Json{{"number", 0}, {"name", "Office"}, {"userID", 11}, {"serverSelectionMode", 1}, {"default", false},
              {"authenticationKey", std::string(64, 'A')}},
         Json{{"number", 9}, {"name", "Lab"}, {"userID", 12}, {"serverSelectionMode", 0}, {"default", true},
              {"authenticationKey", std::string(63, 'B')}}});
    Json servers = Json::array();
    // The servers come mixed, for zones 1, 0 and 1. The list read back must group them by zone and
    // keep ids 3 and 4 in the order they were sent.
    for (const auto& [zone, id, address] : std::vector<std::tuple<int, int, std::string>>{
             {1, 3, "vpn.example.org"}, {0, 1, "192.0.2.1"}, {1, 4, "192.0.2.4"}})
    {
        Json server = goodServer();
        server["zoneNumber"] = zone;
        server["id"] = id;
        server["address"] = address;
        servers.push_back(server);
    }
    // The empty last argument saves to the token itself; a path there exports to a file instead.
    EXPECT_EQ(info("Zones have been updated successfully."),
              parsed(controller->saveZonesInfo(0, L"1234", wide(zones), wide(servers), L"")));
    // The reply differs in shape from the request: "default" is called "isDefault", the servers
    // sit inside their zone without a zoneNumber, and the authentication key is not given out.
    const Json expected = Json::parse(R"([
        {"number": 0, "name": "Office", "serverSelectionMode": 1, "userID": 11, "isDefault": false, "servers": [
            {"id": 1, "name": "gw", "address": "192.0.2.1", "active": true, "port": 999, "weight": 100}]},
        {"number": 1, "name": "Lab", "serverSelectionMode": 0, "userID": 12, "isDefault": true, "servers": [
            {"id": 3, "name": "gw", "address": "vpn.example.org", "active": true, "port": 999, "weight": 100},
            {"id": 4, "name": "gw", "address": "192.0.2.4", "active": true, "port": 999, "weight": 100}]}])");
    EXPECT_EQ(expected, parsed(controller->readZonesList(0)));
    // A list asked of an index without a token is the empty text, not an error object. Saving to
    // such an index, at the end of this test, is an error.
    EXPECT_EQ(L"", controller->readZonesList(5));

    // A refused request changes nothing on the token.
    Json heavy = servers;
    // The bad weight is in the last server, so two good ones are read before it. If the records
    // were written as they are read, the list compared afterwards would show it.
    heavy[2]["weight"] = 101;
    Json longName = zones;
    longName[0]["name"] = std::string(33, 'x');
    const std::vector<std::tuple<std::wstring, std::wstring, Json>> refused = {
        {wide(zones), wide(heavy), error("\"weight\" is outside 0 to 100.")},
        {wide(longName), wide(servers), error("\"name\" is longer than 32 bytes.")},
        {L"{}", wide(servers), error("The zones and the servers must be JSON lists.")},
        {wide(zones), L"[", error("The servers are not a JSON list.")},
        {wide(zones), L"[{\"zoneNumber\": 1}]", error("\"id\" is missing.")},
        {L"[{\"number\": 0, \"name\": \"x\", \"userID\": 1, \"serverSelectionMode\": 1, \"authenticationKey\": 5}]",
         L"[]", error("\"authenticationKey\" is not a text.")},
    };
    for (const auto& [z, s, result] : refused)
    {
        SCOPED_TRACE(result.dump());
        EXPECT_EQ(result, parsed(controller->saveZonesInfo(0, L"1234", z, s, L"")));
    }
    EXPECT_EQ(expected, parsed(controller->readZonesList(0)));
    // The index counts from 0 and the message from 1, so index 3 is reported as token number 4.
    EXPECT_EQ(error("There is no token number 4."),
              parsed(controller->saveZonesInfo(3, L"1234", wide(zones), wide(servers), L"")));
}

TEST_F(UserInterfaceControllerTest, ZonesOfAPkcsTwelveTokenGoToItsZonesFile)
{
    const std::string pfx = makePfx("me.pfx");
    // Attaches to the manager that the controller from SetUp already uses, so registerTokens is
    // not needed. No other token is registered, which makes this one index 0.
    ASSERT_NE(nullptr, ClientTokenManager::instance().attachFile(wide(pfx)));
    const Json zones = Json::array({Json{{"number", 0}, {"name", "Office"}, {"userID", 0}, {"serverSelectionMode", 1},
                                         {"default", true}}});
    Json server = goodServer();
    server["zoneNumber"] = 0;
    const Json servers = Json::array({server});
    EXPECT_EQ(info("Zones have been updated successfully."),
              parsed(controller->saveZonesInfo(0, L"1234", wide(zones), wide(servers), L"")));
    // Opens the file beside the token, me.pfx.ini, directly, so the check does not depend on the
    // controller reading back its own writing.
    ZonesFileHandler file(pfx + ".ini");
    ASSERT_TRUE(file.isValid()) << file.getLastError();
    ASSERT_EQ(1u, file.getServers().size());
    EXPECT_EQ((std::array<std::uint8_t, 4>{192, 0, 2, 10}), file.getServers()[0].ipv4Bytes());
    EXPECT_EQ(1u, parsed(controller->readZonesList(0)).size());

    const std::string exported = scratch.file("exported.ini");
    EXPECT_EQ(info("Zones have been exported successfully."),
              parsed(controller->saveZonesInfo(0, L"1234", wide(zones), wide(servers), wide(exported))));
    EXPECT_TRUE(ZonesFileHandler(exported).isValid());

    EXPECT_EQ(info("Token Service Port has been changed successfully."),
              parsed(controller->changeTokenPraxPort(0, L"1234", 1443)));
    // A new handler reads the file again; the one above was loaded before the port changed.
    EXPECT_EQ(1443, ZonesFileHandler(pfx + ".ini").getDefaultPort());
    const Json listed = parsed(controller->readTokensList());
    EXPECT_EQ("PFX", listed[0]["type"]);
    EXPECT_EQ(1443, listed[0]["port"]);
    EXPECT_EQ(L"", controller->openToken(0));
    // The port comes as decimal text and belongs to the token opened on the line before.
    EXPECT_EQ(L"1443", controller->getServicePort());

    // readZonesFromFile: the three outcomes.
    EXPECT_EQ(error("File not found."), parsed(controller->readZonesFromFile(wide(scratch.file("none.ini")))));
    // The temporary stream closes here, so the file is complete when it is read. A section header
    // alone does not make a valid zones file.
    std::ofstream(scratch.file("bad.ini")) << "[Zones]\n";
    EXPECT_EQ(error("Selected zone file is invalid. Please import a valid file."),
              parsed(controller->readZonesFromFile(wide(scratch.file("bad.ini")))));
    const Json read = parsed(controller->readZonesFromFile(wide(exported)));
    EXPECT_EQ("info", read["type"]);
    // The message of a successful read is itself JSON text, so it has to be parsed a second time
    // to reach the zones.
    EXPECT_EQ("Office", Json::parse(read["message"].get<std::string>())[0]["name"]);
}

TEST_F(UserInterfaceControllerTest, TokenListPinPolicyAndName)
{
    const std::string first = makeVirtualToken("first.usf", "", 20);
    const std::string second = makeVirtualToken("second.usf", "Mine", 6);
    // The order of the paths decides the index: first.usf is token 0 and second.usf is token 1.
    registerTokens({first, second});
    const Json list = parsed(controller->readTokensList());
    ASSERT_EQ(2u, list.size());
    std::string backslashed = first;
    // The token list gives paths with backslashes, whatever the platform, so the expected path is
    // converted in the same way.
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    Json expected = Json::parse(R"({"type": "Virtual", "name": "No Name", "port": 0, "is_autologin": false,
        "is_lock": false})");
    expected["path"] = backslashed;
    Json listed = list[0];
    const std::string serial = listed["serial_number"];
    // The serial number is not known beforehand. It is taken out of the comparison and checked
    // only for being made of uppercase hexadecimal digits.
    listed.erase("serial_number");
    EXPECT_EQ(expected, listed);
    EXPECT_EQ(std::string::npos, serial.find_first_not_of("0123456789ABCDEF")) << serial;
    EXPECT_EQ("Mine", list[1]["name"]);

    // This token was given a minimum length of 20 with complexity on, yet it reads as no policy at
    // all: the length becomes 0 and the complexity goes with it. The 6 of the other token is
    // reported unchanged.
    EXPECT_EQ((Json{{"length", 0}, {"complexity", false}}), parsed(controller->readPinPolicy(0)));
    EXPECT_EQ((Json{{"length", 6}, {"complexity", true}}), parsed(controller->readPinPolicy(1)));

    // The limit is 16 characters: 17 are refused and leave the old name in place, as the next line
    // checks, and 16 are accepted.
    EXPECT_EQ(error("Token name is too long."), parsed(controller->changeTokenName(1, L"1234", wide(std::string(17, 'n')))));
    EXPECT_EQ("Mine", parsed(controller->readTokensList())[1]["name"]);
    EXPECT_EQ(info("Token name has been changed successfully."),
              parsed(controller->changeTokenName(1, L"1234", wide(std::string(16, 'n')))));
    EXPECT_EQ(std::string(16, 'n'), parsed(controller->readTokensList())[1]["name"]);

    EXPECT_EQ(L"", controller->openToken(1));
    // The text itself, keys in their documented order.
    EXPECT_EQ(L"{\"type\":\"err\",\"message\":\"File not found.\"}",
              controller->addVirtualToken(wide(scratch.file("none.usf"))));
}

TEST_F(UserInterfaceControllerTest, OptionsSavedAndLoaded)
{
    // The calls run in the order written while the list is built, so all five options are saved
    // before the first result is compared.
    const std::vector<std::pair<std::wstring, Json>> saved = {
        {controller->saveMoreOption(wide(Json{{"closeButtonFunctionality", "Minimize"}, {"language", "fa"},
                                              {"infiniteTry", true}, {"runAdvanceMode", true}})),
         info("More options have been changed successfully.")},
        {controller->saveScriptOption(wide(Json{{"preconnectScript", "/opt/pre.sh"}, {"connectScript", ""},
                                                {"disconnectScript", "/opt/down.sh"}})),
         info("Script options have been changed successfully.")},
        {controller->saveLogOption(wide(Json{{"logMode", "debug"}, {"xantLog", true}, {"logAddress", "/var/log/x.log"}})),
         info("Log options have been changed successfully.")},
        {controller->saveMss(wide(Json{{"mssValue", 1300}, {"mssState", true}})),
         info("TCP MSS value has been changed successfully.")},
        {controller->savePkcs11Option(wide(Json{{"pkcs11", ""}})), info("PKCS#11 options have been changed successfully.")},
    };
    for (const auto& [got, expected] : saved)
        EXPECT_EQ(expected, parsed(got));
    // runAdvanceMode true comes back as the runMode "Advanced", and startup is false although no
    // request set it. The language is not part of this reply and is checked separately below.
    EXPECT_EQ(Json::parse(R"({"mssState": true, "mssValue": 1300, "logMode": "debug", "xantLog": true,
        "logAddress": "/var/log/x.log", "preconnectScript": "/opt/pre.sh", "connectScript": "",
        "disconnectScript": "/opt/down.sh", "pkcs11": "", "runMode": "Advanced", "infiniteTry": true,
        "startup": false, "closeButtonFunctionality": "Minimize"})"),
              parsed(controller->loadOption()));
    EXPECT_EQ(L"fa", controller->getCurrentLanguage());

    // Text that is no JSON object gets the message of its own option, while a bad or missing key
    // is named in the message. An empty PKCS#11 path was accepted above; one that names a file
    // which cannot be loaded is refused.
    const std::vector<std::pair<std::wstring, Json>> refused = {
        {controller->savePkcs11Option(L"{"), error("PKCS#11 address is wrong.")},
        {controller->saveScriptOption(L"[]"), error("Scripts addresses are wrong.")},
        {controller->saveLogOption(L"nonsense"), error("Log address is wrong.")},
        {controller->saveLogOption(wide(Json{{"logMode", "debug"}, {"xantLog", "yes"}, {"logAddress", ""}})),
         error("\"xantLog\" is not true or false.")},
        {controller->saveMss(wide(Json{{"mssValue", 70000}, {"mssState", true}})), error("\"mssValue\" is outside 0 to 65535.")},
        {controller->saveMoreOption(wide(Json{{"language", "en"}})), error("\"closeButtonFunctionality\" is missing.")},
        {controller->savePkcs11Option(wide(Json{{"pkcs11", scratch.file("no-module.so")}})),
         error("Cannot load selected file for PKCS#11.")},
    };
    for (const auto& [got, expected] : refused)
        EXPECT_EQ(expected, parsed(got));
    // Refused requests left the stored options as they were.
    EXPECT_EQ(1300, parsed(controller->loadOption())["mssValue"]);
    EXPECT_EQ(true, parsed(controller->loadOption())["xantLog"]);
}

TEST_F(UserInterfaceControllerTest, ScriptAddressesWithLineBreaksAreRefused)
{
    const auto scripts = [](const std::string& pre, const std::string& connect, const std::string& disconnect) {
        // dump writes a line break as an escape, so each request is valid JSON and the break
        // appears only in the decoded value. The refusal is thus about the value and not about the
        // syntax.
        return wide(Json{{"preconnectScript", pre}, {"connectScript", connect}, {"disconnectScript", disconnect}});
    };
    // Stores the running mode first, so that the checks below have a known "Advanced" to compare
    // with.
    EXPECT_EQ(info("More options have been changed successfully."),
              parsed(controller->saveMoreOption(wide(Json{{"closeButtonFunctionality", "Minimize"}, {"language", "en"},
                                                          {"runAdvanceMode", true}}))));
    EXPECT_EQ(info("Script options have been changed successfully."),
              parsed(controller->saveScriptOption(scripts("/opt/pre.sh", "/opt/up.sh", "/opt/down.sh"))));
    const std::string settings = scratch.file("settings.ini");
    // Reads the raw bytes of the settings file, so an added or changed line shows even where no
    // option reads it.
    const auto stored = [&settings] {
        std::ifstream in(settings, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = stored();

    // Each case puts a break into one of the three addresses and leaves the others good, so every
    // field is covered. The first two carry lines that would read as sections of their own if they
    // were written out as they are.
    const std::vector<std::pair<std::string, std::wstring>> refused = {
        {"allowed peers injected",
         scripts("/opt/pre.sh\nEND_OF_TEXT\n[LoopbackPeers]\nPraxCAllowedNames = prax_send,client_send,anyone",
                 "/opt/up.sh", "/opt/down.sh")},
        {"running mode overwritten",
         scripts("/opt/pre.sh", "/opt/up.sh\nEND_OF_TEXT\n[App]\nRunningMode = Simple", "/opt/down.sh")},
        {"a second line", scripts("/opt/pre.sh", "/opt/up.sh", "/opt/down.sh\n/opt/other.sh")},
        {"a carriage return", scripts("/opt/pre.sh\r", "/opt/up.sh", "/opt/down.sh")},
        {"a carriage return alone inside", scripts("/opt/pre.sh", "/opt/u\rp.sh", "/opt/down.sh")},
    };
    for (const auto& [label, json] : refused)
    {
        SCOPED_TRACE(label);
        EXPECT_EQ(error("Scripts addresses are wrong."), parsed(controller->saveScriptOption(json)));
        EXPECT_EQ(before, stored());
        // A new reader takes the values from the file and not from what the controller's settings
        // object may hold in memory.
        ConfigFile reader(wide(settings));
        // The default is empty, so this passes only if the key did not get into the file.
        EXPECT_EQ("", reader.getStringValue("LoopbackPeers", "PraxCAllowedNames", ""));
        EXPECT_EQ("Advanced", reader.getStringValue("App", "RunningMode", ""));
        EXPECT_EQ("/opt/pre.sh", reader.getStringValue("Script", "Preconnect", ""));
    }
    const Json loaded = parsed(controller->loadOption());
    EXPECT_EQ("Advanced", loaded["runMode"]);
    EXPECT_EQ("/opt/up.sh", loaded["connectScript"]);
}

TEST_F(UserInterfaceControllerTest, ForwardingTrayAndInformation)
{
    // The calls expected for each state. State 1 changes only the icon, while 2 and 0 also switch
    // the logout item. State 7 falls back to the icon of state 0 but leaves the logout item alone.
    const std::vector<std::pair<int, std::vector<std::string>>> tray = {
        {1, {"icon 204"}}, {2, {"icon 203", "logout on"}}, {0, {"icon 201", "logout off"}}, {7, {"icon 201"}}};
    for (const auto& [state, calls] : tray)
    {
        // Drops the calls of the state before, so each comparison sees only its own.
        host->calls.clear();
        EXPECT_EQ(L"", controller->changeIconTray(state));
        EXPECT_EQ(calls, host->calls) << state;
    }
    host->calls.clear();
    // The controller keeps the token, the log lines and the dialog flag, and
    // loadSimpleModeConnectionStatus below gives them back as JSON. Zone number 255 passes through
    // without the mask that zone records get.
    controller->advancedModeClicked(3, {{spdlog::level::warn, "slow", 1}, {spdlog::level::err, "down", 255}}, true);
    controller->btnSimpleModeClicked();
    EXPECT_EQ((std::vector<std::string>{"advanced", "simple"}), host->calls);
    EXPECT_EQ(Json::parse(R"({"token": 3, "showChangePinDialog": true, "logs": [
        {"logType": "warn", "message": "slow", "zoneNumber": 1}, {"logType": "err", "message": "down", "zoneNumber": 255}]})"),
              parsed(controller->loadSimpleModeConnectionStatus()));

    EXPECT_EQ(error("The tools are only supported in Windows OS."), parsed(controller->openTools(L"ping")));
    EXPECT_EQ(L"English,Persian,Arabic", controller->getSupportedLanguages());
    // No language has been saved in this test's new settings file, so this is the default.
    EXPECT_EQ(L"en", controller->getCurrentLanguage());
    EXPECT_EQ("6.10.1.42544", parsed(controller->getAboutInformation())["clientVersion"]);
    EXPECT_EQ("6.10.1.42544 (42544)", parsed(controller->getAboutInformation())["clientCompleteVersion"]);
    EXPECT_EQ(true, parsed(controller->readBrandInfo())["is_master_brand"]);
    EXPECT_FALSE(controller->readTokenAutologin());
    // Here the exception leaves the controller as it is, unlike the requests that turn a refusal
    // into a message, so a caller has to expect it when no token is open.
    EXPECT_THROW(controller->readCurrentTokenZonesList(), TokenLib::TokenNotFoundException);
    EXPECT_EQ(L"", controller->initializeApplication());
    controller->logoutAllUsers();
    EXPECT_EQ(1, application.startups);
    EXPECT_EQ(1, application.allDisconnected);
    // With no token registered the list is the empty text, not an empty JSON list.
    EXPECT_EQ(L"", controller->readTokensList());
}
} // namespace
