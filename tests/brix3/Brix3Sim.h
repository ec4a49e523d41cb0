#pragma once

#include "transport/HidrawSys.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <sys/types.h>

namespace Brix3Test {

// hidraw nodes served by the simulator: opening "<dir>/hidraw<n>" connects to its socket.
class SimHidrawSys : public Brix3::HidrawSys
{
public:
    int open(const std::string& path, int flags) override;
    int rawInfo(int fd, Brix3::HidrawInfo& info) override;
    int descriptorSize(int fd, int& size) override;
    int descriptor(int fd, int size, std::vector<unsigned char>& descriptor) override;
    std::string usbAttributes(const std::string& nodePath) override;

    // Nodes that report another maker's identity.
    std::set<std::string> foreign;
    // Nodes with the vendor-defined descriptor, and the bmAttributes text their USB parent has.
    std::set<std::string> vendorDescriptor;
    std::string attributes = "c0";

    int close(int fd) override;

private:
    std::string pathOf(int fd);

    std::mutex mMutex;
    std::map<int, std::string> mPaths;
};

// The simulator process on a scratch folder, stopped and removed at the end.
class Simulator
{
public:
    // Tokens as "<n>" or "<n>:adminless", "<n>:big".
    explicit Simulator(const std::vector<std::string>& tokens);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    const std::string& dir() const { return mDir; }
    std::string node(int n) const { return mDir + "/hidraw" + std::to_string(n); }
    nlohmann::json control(const nlohmann::json& request);
    // What the token received since the last call: entries "report" and "apdu" (hex), ...
    nlohmann::json log(int node = 0);
    // The values of one kind of entry of a log.
    static std::vector<std::string> entries(const nlohmann::json& log, const char* kind);

private:
    std::string mDir;
    pid_t mPid = -1;
    int mControl = -1;
};

std::string hex(const unsigned char* data, std::size_t length);
std::vector<unsigned char> unhex(const std::string& text);

} // namespace Brix3Test
