#pragma once

#include <atomic>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/BaseApplication.h"
#include "console/UiHost.h"

namespace quilox
{
// The console client: chooses the token, the zones and the PIN (asking where the command line
// does not say), and logs each zone in on a thread of its own.
class App : public BaseApplication
{
public:
    struct Console
    {
        std::istream& in;
        std::ostream& out;
        std::ostream& log;
        // Reads the PIN without echo; empty reader: the console's own (echo off on standard input).
        std::function<bool(std::string&)> readSecret;
    };

    // terminate: asks the program to end (as Ctrl+C does).
    App(Arguments arguments, std::shared_ptr<ConnectionPortsFactory> links, Console console,
        std::function<void()> terminate);
    ~App() override;

    // Returns the number of zone threads started.
    void run() override;
    void connectToServer(const Zone& zone, const std::vector<Server>& servers, const std::wstring& pin) override;
    // Joins the zone threads, then stops every connection.
    void onExit() override;

    std::size_t startedZones() const { return mZoneThreads.size(); }
    // Whether a zone's login failed.
    bool loginFailed() const { return mLoginFailed; }
    // Why run started no zone (empty when it started some).
    const std::string& reason() const { return mReason; }

    // The command-line modes; they need no application object (no gRPC service, no agent).
    static void listTokens(const Console& console);
    static void registerToken(const Console& console, const std::wstring& path);
    static void unregisterToken(const Console& console, long index);

protected:
    void requestEnd() override;

private:
    bool selectToken();
    std::vector<Zone> selectZones();
    bool askNumber(const std::string& question, long& answer);
    void joinZoneThreads();

    Console mConsole;
    std::function<void()> mTerminate;
    std::shared_ptr<UiHost> mHost;
    std::vector<std::thread> mZoneThreads;
    std::atomic<bool> mLoginFailed{false};
    std::string mReason;
};
} // namespace quilox
