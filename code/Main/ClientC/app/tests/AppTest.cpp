// The console application's choice of token, zones and PIN, with the answers on a stream, on
// virtual token files registered in the sandbox's private /etc/xant/client.ini. No management
// server listens: the zone connections only try until the application stops them.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/App.h"
#include "Config/ConfigFile.h"
#include "TestScratchDirectory.h"
#include "Utilities/TextConversions.h"

using namespace quilox;

namespace
{
// registerTokens() overwrites this file, so the tests must not run against a real one.
const std::string kOptions = "/etc/xant/client.ini";

class AppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Any value of the variable will do. Skipping here keeps the test body from running, but
        // TearDown() still runs.
        if (::getenv("QUILOX_SANDBOX") == nullptr)
            GTEST_SKIP() << "needs the sandbox's private /etc and network";
    }
    // The manager is shared by the whole process; releasing it keeps one test's tokens out of the
    // next.
    void TearDown() override { ClientTokenManager::release(); }

    // Creates a virtual token file with PIN 1234 and the given number of zones, each with one
    // enabled server on this machine, and returns its path.
    std::string makeToken(const std::string& name, unsigned zones)
    {
        const std::string path = scratch.file(name);
        auto& manager = QuiloxTokenManager::instance();
        manager.createVirtualToken(Utilities::from_utf8(path),
                                   Utilities::Binary(std::string("00112233445566778899AABBCCDDEEFF")), L"1234");
        auto* token = manager.attach(Utilities::from_utf8(path), TokenLib::Token::Virtual);
        token->open();
        token->login(TokenLib::Token::User, L"1234");
        token->setName(Utilities::from_utf8(name));
        std::vector<Zone> list;
        std::vector<Server> servers;
        for (unsigned n = 0; n < zones; ++n)
        {
            Zone zone;
            // Numbers count from 0 and names from 1: with two zones the second has number 1, name
            // "zone 2" and user 11.
            zone.setZoneNumber(static_cast<std::uint8_t>(n));
            zone.setName("zone " + std::to_string(n + 1));
            zone.setUserId(10 + n);
            list.push_back(zone);
            Server server;
            // The zone number is what ties the server to the zone made above.
            server.setZoneNumber(static_cast<std::uint8_t>(n));
            server.setIPv4Bytes({127, 0, 0, 1});
            server.setServerId(1);
            server.setEnabled(true);
            servers.push_back(server);
        }
        token->writeZones(list);
        token->writeServers(servers);
        token->writeBitwiseFields();
        token->logout();
        // Lets go of the token made here, so that the App under test opens the file anew.
        QuiloxTokenManager::release();
        return path;
    }

    // Makes these the registered tokens, replacing those of the case before. Each path is followed
    // by a semicolon, so two give "Path=one;two;" and their order sets the token numbers.
    void registerTokens(const std::vector<std::string>& paths)
    {
        std::string text;
        for (const auto& path : paths)
            text += path + ";";
        // The stream is a temporary that closes at the end of this statement, so the text is in
        // the file before reload() reads it.
        std::ofstream(kOptions, std::ios::trunc) << "[Token]\nPath=" << text << "\n";
        configInstance().reload();
    }

    TestScratchDirectory scratch{"/tmp/client-app"};
};

TEST_F(AppTest, TokenZoneAndPinChoices)
{
    const auto one = makeToken("one.usf", 1);
    const auto two = makeToken("two.usf", 2);
    const auto none = makeToken("none.usf", 0);
    struct Case
    {
        const char* name;
        std::vector<std::string> registered;
        App::Arguments arguments;
        // Typed words in the order of the questions: token, zone, PIN. A question whose answer
        // comes from the arguments takes none.
        std::string answers;
        std::size_t zones;
        std::string output; // in the standard output or the log stream
        std::string path;   // of the token opened
    };
    // In "token asked until the answer is in range" two tokens are registered, so 3, x and 0 are
    // refused, 2 opens two.usf, and the last 1 picks its first zone: one zone started. In "a zone
    // that is not there is asked again" 5 is refused and 2 accepted, so the zone question appears
    // twice in a row. At the zone question, unlike the token question, a word that is not a number
    // is taken as all zones.
    const std::vector<Case> cases{
        {"the only token, its only zone", {one}, {{"pin", "1234"}}, "", 1,
         "Connecting with the only token...\nConnecting to default zone...\n", one},
        {"token by number, answer 0 for all zones", {one, two}, {{"token", "2"}, {"pin", "1234"}}, "0\n", 2,
         "Zones on the token:\n\t1: zone 1\n\t2: zone 2\n", two},
        {"a zone that is not there is asked again", {two}, {{"token", "1"}, {"pin", "1234"}}, "5\n2\n", 1,
         "Which zone do you want to connect (0 for all)? Which zone", two},
        {"an answer that is not a number is all zones", {two}, {{"token", "1"}, {"pin", "1234"}}, "x\n", 2, "", two},
        {"token asked until the answer is in range", {one, two}, {{"pin", "1234"}}, "3\nx\n0\n2\n1\n", 1,
         "Available tokens:\n\t1: one.usf\n\t2: two.usf\n", two},
        {"token by path, zone by number", {}, {{"token", two}, {"zone", "2"}, {"pin", "1234"}}, "", 1, "", two},
        {"token by position text", {one, two}, {{"token", ":1"}, {"zone", "all"}, {"pin", "1234"}}, "", 1, "", one},
        {"PIN asked", {one}, {{"zone", "1"}}, "1234\n", 1, "Enter token's PIN: ", one},
        {"no PIN given", {one}, {{"zone", "1"}}, "", 0, "Enter token's PIN: ", one},
        {"no token", {}, {}, "", 0, "No tokens are available.\n", ""},
        {"no zone on the token", {none}, {{"pin", "1234"}}, "", 0, "There are no zones on the token.\n", none},
        {"zone 3 is not on the token", {two}, {{"zone", "3"}, {"pin", "1234"}}, "", 0, "", two},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        registerTokens(c.registered);
        std::istringstream in(c.answers);
        std::ostringstream out;
        bool terminated = false;
        {
            // Reads one word per question and returns false when the answers run out, which is how
            // "no PIN given" ends without a zone.
            App::Console console{in, out, out, [&in](std::string& word) { return static_cast<bool>(in >> word); }};
            App app(c.arguments, std::make_shared<ConnectionPortsFactory>(), console, [&] { terminated = true; });
            app.run();
            EXPECT_EQ(app.startedZones(), c.zones);
            // A reason has to be there exactly when no zone was started.
            EXPECT_EQ(app.reason().empty(), c.zones != 0) << app.reason();
            if (!c.path.empty())
            {
                // Asked before onExit() and release(), while the App's token is still the current
                // one.
                EXPECT_EQ(Utilities::to_utf8(ClientTokenManager::instance().getCurrentToken()->path()), c.path);
            }
            app.onExit();
            // Connections that were still trying when they were stopped do not count as failed
            // logins.
            EXPECT_FALSE(app.loginFailed());
            EXPECT_EQ(app.connectionManager().connectionCount(), 0u);
        }
        EXPECT_NE(out.str().find(c.output), std::string::npos) << out.str();
        // The next case registers other tokens and needs a manager that has not seen these.
        ClientTokenManager::release();
    }
}

TEST_F(AppTest, AWrongPinEndsTheProgramWithTheReason)
{
    registerTokens({makeToken("one.usf", 1)});
    std::istringstream in;
    std::ostringstream out;
    bool terminated = false;
    App::Console console{in, out, out, nullptr};
    // The token was made with PIN 1234, so 9999 is refused when it is opened with it.
    App app({{"pin", "9999"}}, std::make_shared<ConnectionPortsFactory>(), console, [&] { terminated = true; });
    app.run();
    // The zone counts as started although its login fails; the failure shows in loginFailed() and
    // in the callback, not in this number.
    EXPECT_EQ(app.startedZones(), 1u);
    // Comes before the checks below, because terminated is a plain bool and must not be read while
    // a connection may still write it.
    app.onExit();
    EXPECT_TRUE(app.loginFailed());
    EXPECT_TRUE(terminated);
    EXPECT_EQ(app.connectionManager().connectionCount(), 0u);
    // The console's output and error text both go to this stream, and neither may show the PIN.
    EXPECT_EQ(out.str().find("9999"), std::string::npos) << out.str();
}

TEST_F(AppTest, BadTokenNumbersAreClearErrors)
{
    registerTokens({makeToken("one.usf", 1)});
    // With one token registered just "1" and ":1" would be in range. The others are too low, too
    // high or, as "x", neither a number nor the path of a token.
    for (const char* text : {"0", "-1", "2", ":0", ":2", "x"})
    {
        SCOPED_TRACE(text);
        std::istringstream in;
        std::ostringstream out;
        App::Console console{in, out, out, nullptr};
        // No zone gets as far as starting, so the callback for the end of all zones can be null.
        App app({{"token", text}, {"pin", "1234"}}, std::make_shared<ConnectionPortsFactory>(), console, nullptr);
        // A Poco exception, which Launcher::runClient() catches to print its message and return
        // the login status.
        EXPECT_THROW(app.run(), Poco::InvalidArgumentException);
        EXPECT_EQ(app.startedZones(), 0u);
        app.onExit();
    }
}
} // namespace

// A PKCS#12 file token keeps its zones in a zones file at its path followed by ".ini".
TEST_F(AppTest, PkcsTwelveTokenZonesComeFromTheFileBesideIt)
{
    const std::string pfx = scratch.file("me.pfx");
    const std::string key = scratch.file("me.key");
    const std::string pem = scratch.file("me.pem");
    // Makes a self-signed certificate and packs it with its key. The key has no passphrase, so the
    // second command asks for nothing; the export password is the PIN used in the cases below.
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=me -days 2 -keyout " + key +
                             " -out " + pem + " 2>/dev/null && openssl pkcs12 -export -in " + pem + " -inkey " +
                             key + " -out " + pfx + " -passout pass:1234";
    // Needs the openssl program; without the file no case could work, so the test stops here.
    ASSERT_EQ(0, std::system(make.c_str()));
    // Office has one server and Lab has two. "every zone" therefore expects 2 started zones, not
    // 3: zones are counted, not servers.
    const std::string zonesFile =
        "[Zones]\nNames = Office,Lab\nDefaultZone = 1\n"
        "[Office]\nServers = a\n[Office.a]\nID = 7\nName = A\nAddress = 192.0.2.1\n"
        "[Lab]\nServers = b,c\n[Lab.b]\nID = 8\nName = B\nAddress = 192.0.2.2\n"
        "[Lab.c]\nID = 9\nName = C\nAddress = 192.0.2.3\n";
    struct Case
    {
        const char* name;
        // Points into zonesFile, which has to outlive the cases and stay unchanged.
        const char* zones; // the zones file's content; null: no file
        App::Arguments arguments;
        std::size_t started;
        std::string output;
    };
    const std::vector<Case> cases{
        {"zone by number", zonesFile.c_str(), {{"token", pfx}, {"zone", "2"}, {"pin", "1234"}}, 1, ""},
        {"every zone", zonesFile.c_str(), {{"token", pfx}, {"zone", "all"}, {"pin", "1234"}}, 2, ""},
        {"zones asked", zonesFile.c_str(), {{"token", pfx}, {"pin", "1234"}}, 1,
         "Zones on the token:\n\t1: Office\n\t2: Lab\n"},
        {"no zones file", nullptr, {{"token", pfx}, {"pin", "1234"}}, 0, "There are no zones on the token.\n"},
        {"an invalid zones file", "[Zones]\n", {{"token", pfx}, {"zone", "all"}, {"pin", "1234"}}, 0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Nothing is registered, so the token can be found by the path in the arguments alone.
        registerTokens({});
        // Removes what the case before wrote; otherwise "no zones file" would still find one.
        std::remove((pfx + ".ini").c_str());
        if (c.zones)
            std::ofstream(pfx + ".ini") << c.zones;
        // Used by "zones asked", where 1 picks Office. The other cases name their zones in the
        // arguments or have none to ask about.
        std::istringstream in("1\n");
        std::ostringstream out;
        {
            App::Console console{in, out, out, [&in](std::string& word) { return static_cast<bool>(in >> word); }};
            App app(c.arguments, std::make_shared<ConnectionPortsFactory>(), console, [] {});
            app.run();
            EXPECT_EQ(app.startedZones(), c.started) << app.reason();
            app.onExit();
        }
        EXPECT_NE(out.str().find(c.output), std::string::npos) << out.str();
        ClientTokenManager::release();
    }
}
