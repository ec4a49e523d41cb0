// Fuzzes the library's reply parsing: the first byte picks a command, the rest is what the
// module answers, cut into reads by length bytes. A length byte with its two top bits set stands
// for a correct device proof of the latest opening, so the parsers behind it are reached too.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Aes128.h"
#include "Brix.h"
#include "HidrawSys.h"

namespace {

class StreamHidraw : public Brix2::HidrawSys
{
public:
    explicit StreamHidraw(const Brix2::Block& deviceKey) : mDeviceKey(deviceKey) {}

    void reset(const std::uint8_t* data, std::size_t size)
    {
        mData = data;
        mSize = size;
        mBlock.clear();
        mAfterHeader = false;
        mNonce.fill(0);
    }

    int open(const std::string& path, int) override
    {
        if (path.size() < 7 || path.compare(path.size() - 7, 7, "hidraw0") != 0) {
            errno = ENOENT;
            return -1;
        }
        return ::eventfd(0, EFD_CLOEXEC);
    }
    int close(int fd) override { return ::close(fd); }
    // Notes the nonce of each opening block (the first block after a header).
    ssize_t write(int, const void* data, std::size_t length) override
    {
        const auto* report = static_cast<const std::uint8_t*>(data);
        if (length == 9) {
            const std::uint8_t* payload = report + 1;
            if (payload[0] == 0x3B && payload[2] == (payload[1] ^ 0x3B) && payload[3] == 0xFF) {
                mAfterHeader = true;
                mBlock.clear();
            } else if (mAfterHeader) {
                mBlock.insert(mBlock.end(), payload, payload + 8);
                if (mBlock.size() == 16) {
                    std::memcpy(mNonce.data(), mBlock.data(), 6);
                    mAfterHeader = false;
                }
            }
        }
        return static_cast<ssize_t>(length);
    }
    // Input queued before a command is never there; a reply is there while the stream lasts.
    int poll(pollfd* fds, nfds_t, int timeoutMs) override
    {
        fds[0].revents = timeoutMs > 0 && mSize > 0 ? POLLIN : 0;
        return fds[0].revents ? 1 : 0;
    }
    ssize_t read(int, void* buffer, std::size_t length) override
    {
        if (mSize == 0)
            return 0;
        const std::uint8_t control = mData[0];
        ++mData;
        --mSize;
        if ((control & 0xC0) == 0xC0) {
            Brix2::Block k2 = mDeviceKey;
            Brix2::Block answer{};
            for (std::size_t i = 0; i < 6; ++i) {
                k2[i] ^= mNonce[i];
                answer[i] = mNonce[i];
            }
            answer[6] = control & 0x3F;
            const Brix2::Block proof = Brix2::aesEncrypt(k2, answer);
            const std::size_t n = length < proof.size() ? length : proof.size();
            std::memcpy(buffer, proof.data(), n);
            return static_cast<ssize_t>(n);
        }
        std::size_t chunk = control % 17;
        chunk = chunk < length ? chunk : length;
        chunk = chunk < mSize ? chunk : mSize;
        std::memcpy(buffer, mData, chunk);
        mData += chunk;
        mSize -= chunk;
        return static_cast<ssize_t>(chunk);
    }
    int rawInfo(int, Brix2::HidrawInfo& info) override
    {
        info.vendor = 0x0925;
        info.product = 0x1234;
        return 0;
    }
    std::vector<std::string> listDirectory(const std::string&) override { return {"hidraw0"}; }
    void pause(std::chrono::microseconds) override {}

private:
    const std::uint8_t* mData = nullptr;
    std::size_t mSize = 0;
    Brix2::Block mDeviceKey;
    std::vector<std::uint8_t> mBlock;
    bool mAfterHeader = false;
    Brix2::Block mNonce{};
};

const Brix2::Block kKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

struct Setup
{
    Setup()
    {
        char pattern[] = BRIX2_FUZZ_SCRATCH "/fuzz-XXXXXX";
        ::mkdir(BRIX2_FUZZ_SCRATCH, 0700);
        const char* dir = ::mkdtemp(pattern);
        if (!dir)
            std::abort();
        const std::string settings = std::string(dir) + "/brix2.conf";
        std::ofstream(settings) << "DerivationBlock = 00112233445566778899aabbccddeeff\n"
                                   "UserMemoryKey = 0f0e0d0c0b0a09080706050403020100\n";
        ::chmod(settings.c_str(), 0600);
        environment.sys = sys;
        environment.deviceDirectory = "/nonexistent/";
        environment.lockDirectory = dir;
        environment.settingsFile = settings;
        environment.settingsOwner = ::getuid();
        environment.commandPause = std::chrono::milliseconds(0);
        environment.replyTimeout = std::chrono::milliseconds(1000);
    }
    std::shared_ptr<StreamHidraw> sys = std::make_shared<StreamHidraw>(kKey);
    Brix2::Brix2Environment environment;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Setup setup;
    if (size < 1)
        return 0;
    setup.sys->reset(data + 1, size - 1);
    Brix brix(1, setup.environment);
    if (brix.OpenDevice(0) != 0)
        return 0;
    const unsigned char* key = kKey.data();
    brix.NetInit(key, key, key, key);
    unsigned char buffer[200];
    unsigned char out[16];
    char name[32];
    int a = 0, b = 0, c = 0, d = 0, e = 0;
    const auto pin = reinterpret_cast<const unsigned char*>("1234");
    switch (data[0] % 26) {
    case 0: brix.UserLogin(pin, 4); break;
    case 1: brix.MasterLogin(pin, 4); break;
    case 2: brix.SetUserPin(pin, 4); break;
    case 3: brix.SetMasterPin(pin, 4); break;
    case 4: brix.GetAutoLoginStatus(); break;
    case 5: brix.SetAutoLogin(pin, 4, key); break;
    case 6: brix.ResetAutoLogin(); break;
    case 7: brix.AutoLogin(key); break;
    case 8: brix.SetKV(1, key); break;
    case 9: brix.EncByKV(1, key, out); break;
    case 10: brix.DecByCustomKey(key, key, out); break;
    case 11: brix.ReadFreeMemory(10, 150, buffer); break;
    case 12: brix.WriteFreeMemory(10, 150, buffer); break;
    case 13: brix.ReadUserMemory(63, 70, buffer); break;
    case 14: brix.WriteUserMemory(63, 70, key, buffer); break;
    case 15: brix.ReadDeveloperMemory(5, 40, buffer); break;
    case 16: brix.WriteDeveloperMemory(5, 40, buffer); break;
    case 17: brix.GetSerialNumber(buffer); break;
    case 18: brix.SetModuleName("fuzz"); break;
    case 19: brix.GetModuleName(name, sizeof name); break;
    case 20: brix.GetMemoryInfo(&a, &b, &c); break;
    case 21: brix.GetVersionInfo(&a, &b, &c, &d, &e); break;
    case 22: brix.SetKAB(key, key); break;
    case 23: brix.WriteAccessKey(key); break;
    case 24: brix.SetBrixParameters(key, key); break;
    default: brix.Init(key, key, key, key); break;
    }
    return 0;
}
