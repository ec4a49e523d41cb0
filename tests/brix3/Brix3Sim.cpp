#include "Brix3Sim.h"

#include "transport/Brix3HID.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Brix3Test {

namespace {

int connectTo(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    path.copy(address.sun_path, path.size());
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno == ECONNREFUSED ? ENOENT : errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

constexpr unsigned char kVendorDescriptor[] = {0x06, 0xFF, 0xFF, 0x09, 0xFF, 0xA1, 0x01, 0xC0};

} // namespace

std::string hex(const unsigned char* data, std::size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::vector<unsigned char> unhex(const std::string& text)
{
    std::vector<unsigned char> out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::string SimHidrawSys::pathOf(int fd)
{
    std::lock_guard<std::mutex> guard(mMutex);
    const auto found = mPaths.find(fd);
    return found != mPaths.end() ? found->second : std::string();
}

int SimHidrawSys::open(const std::string& path, int)
{
    const int fd = connectTo(path);
    if (fd >= 0) {
        std::lock_guard<std::mutex> guard(mMutex);
        mPaths[fd] = path;
    }
    return fd;
}

int SimHidrawSys::close(int fd)
{
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mPaths.erase(fd);
    }
    return ::close(fd);
}

int SimHidrawSys::rawInfo(int fd, Brix3::HidrawInfo& info)
{
    const std::string path = pathOf(fd);
    if (path.empty()) {
        errno = ENOTTY;
        return -1;
    }
    info.bustype = 3;
    info.vendor = foreign.count(path) != 0 ? 0x1234 : Brix3::kBrix3Vendor;
    info.product = foreign.count(path) != 0 ? 0x5678 : Brix3::kBrix3Product;
    return 0;
}

int SimHidrawSys::descriptorSize(int fd, int& size)
{
    size = vendorDescriptor.count(pathOf(fd)) != 0 ? static_cast<int>(sizeof kVendorDescriptor) : 4;
    return 0;
}

int SimHidrawSys::descriptor(int fd, int size, std::vector<unsigned char>& descriptor)
{
    if (vendorDescriptor.count(pathOf(fd)) != 0) {
        descriptor.assign(kVendorDescriptor, kVendorDescriptor + std::min<std::size_t>(size, sizeof kVendorDescriptor));
    } else {
        descriptor.assign(static_cast<std::size_t>(size), 0x05);
    }
    return 0;
}

std::string SimHidrawSys::usbAttributes(const std::string&)
{
    return attributes;
}

Simulator::Simulator(const std::vector<std::string>& tokens)
{
    char pattern[] = "/tmp/brix3-sim-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("no scratch folder");
    }
    mDir = pattern;
    std::vector<std::string> args = {"/usr/bin/python3", BRIX3_SIMULATOR, mDir};
    args.insert(args.end(), tokens.begin(), tokens.end());
    mPid = ::fork();
    if (mPid == 0) {
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // The simulator creates "ready" once every socket listens.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(mDir + "/ready")) {
        int status = 0;
        if (::waitpid(mPid, &status, WNOHANG) == mPid || std::chrono::steady_clock::now() > deadline) {
            mPid = -1;
            throw std::runtime_error("the simulator did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    mControl = connectTo(mDir + "/control");
    if (mControl < 0) {
        throw std::runtime_error("no control socket");
    }
}

Simulator::~Simulator()
{
    if (mControl >= 0) {
        const std::string stop = R"({"op":"stop"})";
        [[maybe_unused]] const ssize_t sent = ::send(mControl, stop.data(), stop.size(), MSG_NOSIGNAL);
        char answer[256];
        [[maybe_unused]] const ssize_t got = ::recv(mControl, answer, sizeof answer, 0);
        ::close(mControl);
    }
    if (mPid > 0) {
        int status = 0;
        if (::waitpid(mPid, &status, 0) != mPid) {
            ::kill(mPid, SIGKILL);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(mDir, ignored);
}

nlohmann::json Simulator::control(const nlohmann::json& request)
{
    const std::string text = request.dump();
    if (::send(mControl, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("control send failed");
    }
    std::vector<char> answer(1 << 20);
    const ssize_t got = ::recv(mControl, answer.data(), answer.size(), 0);
    if (got <= 0) {
        throw std::runtime_error("control answer missing");
    }
    return nlohmann::json::parse(std::string(answer.data(), static_cast<std::size_t>(got)));
}

nlohmann::json Simulator::log(int node)
{
    return control({{"op", "log"}, {"node", node}})["log"];
}

std::vector<std::string> Simulator::entries(const nlohmann::json& log, const char* kind)
{
    std::vector<std::string> out;
    for (const auto& entry : log) {
        if (entry.contains(kind)) {
            out.push_back(entry[kind].get<std::string>());
        }
    }
    return out;
}

} // namespace Brix3Test
