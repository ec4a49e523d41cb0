#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include <Poco/Util/OptionSet.h>
#include <Poco/Util/ServerApplication.h>

#include "Config/Loggable.h"
#include "connections/ConnectionPortsFactory.h"

namespace quilox
{
// The client program: reads the command line and runs one of its modes (help, version, list,
// register or unregister a virtual token, run the client).
class Launcher : public Poco::Util::ServerApplication, public Loggable
{
public:
    // Exit status when the client ends without a working login: no zone started, or a login failed.
    static constexpr int kLoginFailed = 1;

    Launcher(std::ostream& out, std::ostream& err, std::shared_ptr<ConnectionPortsFactory> links);
    ~Launcher() override;

    void displayHelp() const;
    void displayLogo() const;

protected:
    void defineOptions(Poco::Util::OptionSet& options) override;
    int main(const std::vector<std::string>& args) override;

private:
    void handleHelp(const std::string& name, const std::string& value);
    void handleVersion(const std::string& name, const std::string& value);
    void listTokens(const std::string& name, const std::string& value);
    void registerToken(const std::string& name, const std::string& value);
    void unregisterToken(const std::string& name, const std::string& value);
    void initializeClientLogger();
    int runClient();

    std::ostream& mOut;
    std::ostream& mErr;
    std::shared_ptr<ConnectionPortsFactory> mLinks;
    std::uint8_t mMode = 5;
};

// The program's entry: the exit status.
int runQuiloxClient(int argc, char** argv, std::ostream& out, std::ostream& err,
                    std::shared_ptr<ConnectionPortsFactory> links = std::make_shared<ConnectionPortsFactory>());
} // namespace quilox
