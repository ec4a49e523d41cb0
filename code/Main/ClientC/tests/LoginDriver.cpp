// Runs one connection of the client core against a management server and prints what the fakes
// around it were given, one line each, then "errorCode N". For the tests of the Python server.
//
//   login_driver KEY=VALUE...
//     zone-key=HEX user-id=N zone=N sequential=0|1 servers=IP/ID/WEIGHT/ENABLED,...
//     infinite=0|1 tries=N wait-ms=N deadline-ms=N connect-timeout-ms=N used-server=IP
//     ignore-agent=0|1 agent-fails=0|1 give-up-ms=N
//     keep-alive-unit-ms=N keep-alive-interval=N keep-alive-timeout=N keep-alive-wait-ms=N
//       (a unit above 0 keeps the login alive over UDP afterwards, with seconds of that length)
//     pkcs12=PATH pkcs12-password=TEXT trust-store=PATH   (certificate login)
//     console=1 mfa-wait-ms=N   (the console host on standard input asks the second factor)
//     certificate-token=pfx pkcs12=PATH pkcs12-password=TEXT   (the same through the token's source)
//     certificate-token=pkcs11 pkcs11-module=PATH pkcs11-serial=HEX pkcs11-pin=TEXT

#include <chrono>
#include <iostream>
#include <map>
#include <thread>

#include <unistd.h>

#include <Poco/Net/IPAddress.h>

#include "login/CertificateLoginFactory.h"
#include "login/Connection.h"
#include "tests/DriverTokenSource.h"
#include "tests/DriverKeepAlive.h"
#include "login/tests/LoginFakes.h"
#include "secondfactor/MfaHandler.h"
#include "console/UiHost.h"
#include "tests/Pkcs12FileSource.h"
#include "login/PkiCertificateLogin.h"
#include "Utilities/StringUtils.h"

using namespace quilox;

namespace
{
// Each argument splits at its first '=', so a value may hold more of them: "pkcs12-password=a=b"
// stores "a=b" under "pkcs12-password". When a key is given twice the later value stays. An
// argument without '=' throws, which main turns into exit code 2.
std::map<std::string, std::string> parseArguments(int argc, char** argv)
{
    std::map<std::string, std::string> values;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const auto at = argument.find('=');
        if (at == std::string::npos)
            throw std::invalid_argument("not KEY=VALUE: " + argument);
        values[argument.substr(0, at)] = argument.substr(at + 1);
    }
    return values;
}

std::string value(const std::map<std::string, std::string>& values, const std::string& key, const std::string& fallback)
{
    const auto it = values.find(key);
    return it == values.end() ? fallback : it->second;
}

// The fallback travels through the same text conversion as a given value. A key given with an
// empty value does not take the fallback: std::stol throws on it.
long number(const std::map<std::string, std::string>& values, const std::string& key, long fallback)
{
    return std::stol(value(values, key, std::to_string(fallback)));
}
} // namespace

// Builds the fakes, runs one connection to its end and prints the results only after that
// connection is destroyed. The exit code tells whether the driver itself could run, not whether
// the login worked: a refused login still returns 0 and shows in the errorCode line, while a bad
// argument or an exception returns 2.
int main(int argc, char** argv)
{
    try
    {
        const auto values = parseArguments(argc, argv);
        auto journal = std::make_shared<test::Journal>();
        const bool console = number(values, "console", 0) != 0;
        // One answers object is shared by the console host and the MfaHandler made further down.
        // With separate objects, what the host reads from standard input could not reach the
        // waiting handler.
        auto answers = std::make_shared<MfaAnswers>();
        std::shared_ptr<IUserInterfaceHost> shown;
        if (console)
            shown = std::make_shared<UiHost>([] {}, std::cout, answers, STDIN_FILENO);
        else
            shown = std::make_shared<test::RecordingHost>(journal);
        // The host goes in before the connection exists, so that messages and log lines from its
        // first step on are received.
        UserInterfaceMessage host(shown);
        UserInterfaceMessage::installAsLogReceiver();
        Loggable::fileUiMode();

        ConnectionInfo info;
        info.zone.setZoneNumber(static_cast<std::uint8_t>(number(values, "zone", 0)));
        info.zone.setUserId(static_cast<std::uint32_t>(number(values, "user-id", 1234)));
        info.zone.setSequential(number(values, "sequential", 1) != 0);
        for (const auto& entry : StringUtils::split(value(values, "servers", "127.0.0.1/7/100/1"), ',', true))
        {
            const auto parts = StringUtils::split(entry, '/', true);
            if (parts.size() != 4)
                throw std::invalid_argument("server is IP/ID/WEIGHT/ENABLED: " + entry);
            Server server;
            Poco::Net::IPAddress address;
            // Only an IPv4 literal is stored as four raw bytes. Everything else, an IPv6 literal
            // included, is kept as text and marked as a host name.
            if (Poco::Net::IPAddress::tryParse(parts[0], address) && address.family() == Poco::Net::IPAddress::IPv4)
            {
                std::array<std::uint8_t, 4> raw{};
                std::copy_n(static_cast<const std::uint8_t*>(address.addr()), 4, raw.begin());
                server.setIPv4Bytes(raw);
            }
            else
            {
                server.setAddressKind(Server::HostName);
                server.setAddressText(parts[0]);
            }
            server.setServerId(static_cast<std::uint32_t>(std::stoul(parts[1])));
            // The cast keeps eight bits, so weights from 0 to 255 arrive unchanged.
            server.setWeight(static_cast<std::uint8_t>(std::stoul(parts[2])));
            server.setEnabled(parts[3] == "1");
            server.setName("server " + parts[1]);
            info.servers.push_back(server);
        }

        auto token = std::make_shared<test::FakeToken>(Utilities::Binary(value(values, "zone-key", std::string(64, '0'))));
        token->identity = number(values, "identity", 0) != 0;
        auto ports = std::make_shared<test::RecordingPorts>(journal);
        ports->agentFails = number(values, "agent-fails", 0) != 0;
        ports->continuous = number(values, "continuous", 0) != 0;
        const std::string used = value(values, "used-server", "");
        if (!used.empty())
            ports->usedServers.insert(used);

        ConnectionTimings timings;
        // Equal bounds leave a single possible wait, which makes the time between two tries
        // predictable for a test.
        timings.reconnectWaitMin = timings.reconnectWaitMax = std::chrono::milliseconds(number(values, "wait-ms", 10));
        timings.receiveDeadline = std::chrono::milliseconds(number(values, "deadline-ms", 15000));
        timings.connectTimeout = std::chrono::milliseconds(number(values, "connect-timeout-ms", 5000));
        timings.receiveTimeout = std::chrono::milliseconds(100);
        timings.sleepStep = std::chrono::milliseconds(10);
        timings.secondFactorWait = std::chrono::milliseconds(number(values, "mfa-wait-ms", 180000));
        ReconnectSettings reconnect(number(values, "infinite", 0) != 0,
                                    static_cast<std::int16_t>(number(values, "tries", 0)));

        // The last three sources are replaced with constants, so these values are the same on
        // every machine that runs the tests.
        ClientInfoSources sources = ClientInfoSources::system(std::string(8, '\x5a'));
        sources.timeZone = [] { return std::string("Europe/Berlin;-60;false"); };
        sources.resolution = [] { return std::string(); };
        sources.defaultBrowser = [] { return std::string("unknown"); };

        // The ports are bundled first and single members are replaced afterwards. A session, mfa
        // or certificate member that no option replaces stays as bundle() made it.
        ConnectionPorts bundle = test::RecordingPorts::bundle(ports, token);
        std::unique_ptr<test::DriverKeepAlive> keepAlive;
        if (number(values, "keep-alive-unit-ms", 0) > 0)
        {
            keepAlive = std::make_unique<test::DriverKeepAlive>(
                std::chrono::milliseconds(number(values, "keep-alive-unit-ms", 0)),
                static_cast<std::uint16_t>(number(values, "keep-alive-interval", 15)),
                static_cast<std::uint16_t>(number(values, "keep-alive-timeout", 90)),
                value(values, "keep-alive-ini", "/tmp/login-driver-keep-alive.ini"));
            bundle.session = keepAlive->session;
        }
        if (console)
            bundle.mfa = std::make_shared<MfaHandler>(answers, timings.secondFactorWait);
        const std::string pkcs12 = value(values, "pkcs12", "");
        const std::string certificateToken = value(values, "certificate-token", "");
        // Declared after the bundle, so at the end of the scope it is destroyed before it. The
        // certificate login is made from the object itself, not from a shared pointer, and is
        // therefore released by hand before that.
        std::unique_ptr<test::DriverTokenSource> tokenSource;
        if (certificateToken == "pfx")
            tokenSource = test::DriverTokenSource::pfx(pkcs12, value(values, "pkcs12-password", ""));
        else if (certificateToken == "pkcs11")
            tokenSource = test::DriverTokenSource::pkcs11(value(values, "pkcs11-module", ""),
                                                          value(values, "pkcs11-serial", ""),
                                                          value(values, "pkcs11-pin", ""));
        else if (!certificateToken.empty())
            throw std::invalid_argument("certificate-token is pfx or pkcs11: " + certificateToken);
        // A token source takes precedence. With certificate-token=pfx the pkcs12 path has already
        // gone into the source, and the branch for a plain file is not entered. With neither
        // option the authentication type keeps its default.
        if (tokenSource)
        {
            info.authenticationType = ConnectionInfo::kCertificate;
            bundle.certificate = makeCertificateLogin(
                *tokenSource, std::make_shared<ServerTrustStore>(value(values, "trust-store", "")));
        }
        else if (!pkcs12.empty())
        {
            info.authenticationType = ConnectionInfo::kCertificate;
            auto store = std::make_shared<ServerTrustStore>(value(values, "trust-store", ""));
            bundle.certificate = std::make_shared<PkiCertificateLogin>(
                std::make_shared<test::Pkcs12FileSource>(pkcs12, value(values, "pkcs12-password", "")), store);
        }
        auto connection = std::make_unique<Connection>(info, false, ClientRunningMode::Console, bundle, reconnect,
                                                       number(values, "ignore-agent", 0) != 0, sources, timings);
        connection->run();
        // The give-up time counts from the return of run(), so time spent in the set-up before it
        // is not included.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(number(values, "give-up-ms", 30000));
        // Ends a connection that would otherwise keep wait() blocked. It looks every 20 ms and
        // cancels once the time is up; with give-up-ms=1000 that is about a second after the
        // start. If the connection was cancelled before, it leaves the loop early and its own
        // cancel() is a repeated one.
        std::thread watchdog([&] {
            while (std::chrono::steady_clock::now() < giveUp && !connection->isCancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            connection->cancel();
        });
        connection->wait();
        // Both values are copied out now, because the connection no longer exists when they are
        // printed.
        const auto errorCode = connection->errorCode();
        const auto userId = connection->info().zone.userId();
        // Also releases the watchdog: it sees isCancelled() at its next look, so join() does not
        // have to wait for the give-up time.
        connection->cancel();
        // The thread uses the connection through a captured reference, so it must have ended
        // before the reset below.
        watchdog.join();
        // Teardown comes before the journal is read, so that entries recorded during it are
        // printed too.
        connection.reset();
        bundle.certificate.reset();
        for (const auto& entry : journal->entries())
            std::cout << entry << "\n";
        if (keepAlive)
        {
            // Runs after the login connection is gone and takes the user id saved from it. Its
            // lines follow the journal's and precede the two closing lines.
            for (const auto& line :
                 keepAlive->finish(std::chrono::milliseconds(number(values, "keep-alive-wait-ms", 10000)), userId))
                std::cout << line << "\n";
        }
        std::cout << "userId " << userId << "\n";
        std::cout << "errorCode " << errorCode << std::endl;
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << "login_driver: " << e.what() << std::endl;
        return 2;
    }
}
