#include "LibraryFixture.h"

#include "commands/Brix3Commands.h"
#include "commands/Brix3DeviceOpening.h"
#include "commands/Brix3FileCommands.h"
#include "securemessaging/Brix3Cipher.h"
#include "securemessaging/Brix3SecureMessaging.h"
#include "transport/ModuleLock.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace Brix3;
using Brix3Test::LibraryFixture;

class Brix3Library : public LibraryFixture
{
};

TEST_F(Brix3Library, OpenFindsLevelsSerialAndName)
{
    ASSERT_EQ(OpenDevice(0, 0, 0, nullptr, 0, 0, context, nullptr), 0);
    EXPECT_EQ(context->currentLevel, 3u);
    EXPECT_EQ(context->slot->adminless, 0);
    unsigned char serial[8];
    ASSERT_EQ(GetSerialNumber(serial, sizeof serial, context), 0);
    EXPECT_EQ(Brix3Test::hex(serial, 8), "0102000000000000");
    const unsigned char name[] = "desk token";
    ASSERT_EQ(SetModuleName(name, 10, context), 0);
    unsigned char back[16];
    std::size_t length = sizeof back;
    ASSERT_EQ(GetModuleName(back, &length, context), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), length), "desk token");
    _Version version;
    ASSERT_EQ(GetLibVersion(&version), 0);
    EXPECT_EQ(version.major, 0x00020201u);

    DeviceContext* other = nullptr;
    ASSERT_EQ(CreateHandle(&other), 0);
    ASSERT_EQ(OpenDevice(1, 0, 0, nullptr, 0, 0, other, nullptr), 0);
    EXPECT_EQ(other->slot->adminless, 1);
    EXPECT_EQ(other->currentLevel, 3u);
    unsigned char area[4];
    EXPECT_EQ(ReadMemory(3, 0, area, 4, other), kAdminless);
    EXPECT_EQ(LogIn(2, "pin2", other), kAdminless);
    ReleaseHandle(other);
}

TEST_F(Brix3Library, BadArgumentsGiveTheirCodes)
{
    unsigned char buffer[64] = {};
    std::size_t length = sizeof buffer;
    std::uint32_t count = 0;
    EXPECT_EQ(ReadMemory(0, 0, buffer, 4, context), kNotOpen);
    EXPECT_EQ(ReadMemory(0, 0, buffer, 4, nullptr), kContextInvalid);
    EXPECT_EQ(OpenDevice(0, 2, 0, nullptr, 0, 0, context, nullptr), kBadArgument);
    EXPECT_EQ(OpenDevice(128, 0, 0, nullptr, 0, 0, context, nullptr), kBadArgument);
    EXPECT_EQ(OpenDevice(5, 0, 0, nullptr, 0, 0, context, nullptr), kModuleMissing);
    EXPECT_EQ(SCOpenDevice(128, context), kModuleMissing);
    ASSERT_EQ(OpenDevice(0, 0, 0, nullptr, 0, 0, context, nullptr), 0);
    apdus();
    const std::string longPin(256, '1');
    const unsigned char key65[65] = {1};
    const unsigned char iv8[8] = {};
    const struct
    {
        const char* what;
        Status got;
        Status want;
    } cases[] = {
        {"write type 9", WriteMemory(9, 0, buffer, 4, context), kBadArgument},
        {"read type 9", ReadMemory(9, 0, buffer, 4, context), kInvalidCase},
        {"read null", ReadMemory(0, 0, nullptr, 4, context), kBadArgument},
        {"key 65", SetKey(0, 1, key65, 65, context), kBadArgument},
        {"key index 0", SetKey(0, 0, key65, 16, context), kBadArgument},
        {"iv 8 for aes-cbc", Encrypt(0, 0x34, 1, iv8, 8, buffer, 16, buffer, &length, context), kWrongIvLength},
        {"long pin", LogIn(3, longPin.c_str(), context), kBadArgument},
        {"user type 4", LogIn(4, "1234", context), kInvalidCase},
        {"name 17", SetModuleName(buffer, 17, context), kBadArgument},
        {"serial 7", GetSerialNumber(buffer, 7, context), kBadArgument},
        {"list capacity", [&] { count = 127; return ListAllModules(buffer, &count); }(), kBadArgument},
        {"read offset", SCReadBinary(0x8000, buffer, 4, context), kOffsetTooBig},
        {"update 2049", [&] { std::vector<unsigned char> big(2049); return SCUpdateBinary(0, big.data(), big.size(), context); }(), kBadArgument},
        {"stop when off", StopSecureMessaging(context), kSecureMessagingStopped},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.want) << c.what;
    }
    EXPECT_TRUE(apdus().empty()) << "argument errors send nothing";
    count = 128;
    std::uint8_t indexes[128];
    ASSERT_EQ(ListAllModules(indexes, &count), 0);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(indexes[1], 1);
}

TEST_F(Brix3Library, CommandBytesOnTheWire)
{
    ASSERT_EQ(OpenDevice(0, 0, 0, nullptr, 0, 0, context, nullptr), 0);
    apdus();
    unsigned char buffer[300];
    SCReadBinary(0x0100, buffer, 300, context);
    SCChangeRefData(0x81, reinterpret_cast<const unsigned char*>("abcd"), 4,
                    reinterpret_cast<const unsigned char*>("efghij"), 6, context);
    const auto sent = apdus();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], "00b0010000012c");
    EXPECT_EQ(sent[1], "002400810e5e04616263645e0665666768696a");
    context->channel = 5;
    context->smClass = 0x20;
    EXPECT_EQ(commandClass(*context, false), 0x61);
    EXPECT_EQ(commandClass(*context, true), 0xE1);
    context->channel = 0;
    context->smClass = 0;
}

TEST_F(Brix3Library, MemoryTransfersInPiecesOf2048)
{
    ASSERT_EQ(OpenDevice(0, 0, 0, nullptr, 0, 0, context, nullptr), 0);
    std::vector<unsigned char> data(5000);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<unsigned char>(i * 7);
    }
    ASSERT_EQ(WriteMemory(6, 16, data.data(), static_cast<std::uint16_t>(data.size()), context), 0);
    apdus();
    std::vector<unsigned char> back(5000);
    ASSERT_EQ(ReadMemory(6, 16, back.data(), static_cast<std::uint16_t>(back.size()), context), 0);
    EXPECT_EQ(back, data);
    auto reads = apdus();
    reads.erase(std::remove_if(reads.begin(), reads.end(), [](const std::string& a) { return a.substr(2, 2) != "b0"; }),
                reads.end());
    EXPECT_EQ(reads, (std::vector<std::string>{"00b00010000800", "00b00810000800", "00b01010000388"}));
}

TEST_F(Brix3Library, PinOperations)
{
    ASSERT_EQ(OpenDevice(0, 0, 0, nullptr, 0, 0, context, nullptr), 0);
    std::uint32_t left = 0;
    EXPECT_EQ(LogIn(3, "9999", context), 0x63C2);
    ASSERT_EQ(GetPINRetryLeft(3, context, &left), 0);
    EXPECT_EQ(left, 2u);
    ASSERT_EQ(LogIn(3, "1234", context), 0);
    EXPECT_EQ(context->currentLevel, 3u);
    // Level-3 login replaced the level-3 reference data as issued with 32 random bytes.
    const auto level3 = sim.control({{"op", "state"}, {"level", 3}});
    EXPECT_EQ(level3["reference"].get<std::string>().size(), 64u);
    EXPECT_EQ(ChangePIN(3, "1234", "5678", context), 0);
    EXPECT_EQ(sim.control({{"op", "state"}, {"user", true}})["pin"], "35363738");
    EXPECT_EQ(ChangePIN(3, "1234", "0000", context), 0x6982);
    EXPECT_EQ(ResetRetryCounter(3, "12345678", "4321", context), 0);
    EXPECT_EQ(ChangeUnblockPIN(3, "12345678", "87654321", context), 0);
    EXPECT_EQ(sim.control({{"op", "state"}, {"user", true}})["puk"], "3837363534333231");
    EXPECT_EQ(LogIn(1, "pin1", context), 0);
    EXPECT_EQ(context->currentLevel, 1u);
    EXPECT_EQ(LogOut(context), 0);
    EXPECT_EQ(context->currentLevel, 3u);
}

TEST_F(Brix3Library, KeysAndTheTokensCipher)
{
    ASSERT_EQ(OpenDevice(0, 0, 0, nullptr, 0, 0, context, nullptr), 0);
    unsigned char key[32];
    for (int i = 0; i < 32; ++i) {
        key[i] = static_cast<unsigned char>(0xA0 + i);
    }
    ASSERT_EQ(LogIn(1, "pin1", context), 0);
    ASSERT_EQ(SetKey(1, 3, key, sizeof key, context), 0);
    // Zelk2-CBC on the token (the Python reference) equals the library's own zelk2.
    unsigned char plain[32];
    for (int i = 0; i < 32; ++i) {
        plain[i] = static_cast<unsigned char>(i);
    }
    const unsigned char iv[16] = {};
    unsigned char onToken[32];
    std::size_t length = sizeof onToken;
    ASSERT_EQ(Encrypt(0, 0x44, 3, iv, sizeof iv, plain, sizeof plain, onToken, &length, context), 0);
    ASSERT_EQ(length, 32u);
    unsigned char local[32];
    ASSERT_EQ(cbcZeroIv(0x44, key, plain, sizeof plain, local, true), 0);
    EXPECT_EQ(Brix3Test::hex(onToken, 32), Brix3Test::hex(local, 32));
    unsigned char back[32];
    length = sizeof back;
    ASSERT_EQ(Decrypt(0, 0x44, 3, iv, sizeof iv, onToken, sizeof onToken, back, &length, context), 0);
    EXPECT_EQ(std::memcmp(back, plain, 32), 0);
    // An ECB code does not look at the IV: the request reaches the token (which has no such key).
    length = sizeof back;
    EXPECT_EQ(Encrypt(0, 0x30, 3, nullptr, 99, plain, sizeof plain, back, &length, context), 0x6A88);
    sim.log();
    ASSERT_EQ(DeleteKey(1, 3, context), 0);
    const auto log = sim.log();
    bool zeroed = false;
    for (const auto& entry : log) {
        if (entry.contains("record")) {
            zeroed = entry["data"] == std::string(128, '0') && entry["record"] == 3;
        }
    }
    EXPECT_TRUE(zeroed);
}

TEST_F(Brix3Library, ShortAnswersToFixedLengthCommandsFail)
{
    const std::vector<unsigned char> key(32, 0x40);
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "secure messaging" : "plain");
        ASSERT_EQ(OpenDevice(0, secure ? 1 : 0, 0, secure ? key.data() : nullptr, secure ? key.size() : 0,
                             secure ? 0x44 : 0, context, nullptr),
                  0);
        unsigned char buffer[32];
        _MemoryVolumes volumes;
        _SymKeyCount keys;
        const struct
        {
            const char* what;
            std::function<Status()> call;
        } cases[] = {
            {"read binary", [&] { return ReadMemory(0, 0, buffer, 16, context); }},
            {"serial", [&] { return GetSerialNumber(buffer, 8, context); }},
            {"challenge", [&] { return GetRandomNumber(buffer, 8, context, nullptr); }},
            {"remaining memory", [&] { return GetRemainingMemorySize(buffer, 4, context); }},
            {"memory volumes", [&] { return GetMemoryVolumes(&volumes, context); }},
            {"key counts", [&] { return GetSymmetricKeyCount(&keys, context); }},
        };
        for (const auto& c : cases) {
            std::memset(buffer, 0xEE, sizeof buffer);
            sim.control({{"op", "mangle"}, {"values", {{"short", 2}}}});
            EXPECT_EQ(c.call(), kNoResponse) << c.what;
        }
        // The module's serial stays what the token last sent whole.
        EXPECT_EQ(Brix3Test::hex(context->slot->serial, 8), "0102000000000000");
        ASSERT_EQ(CloseDevice(context), 0);
    }
    // A short serial while opening fails the open.
    sim.control({{"op", "mangle"}, {"values", {{"short", 7}}}});
    EXPECT_EQ(OpenDevice(0, 0, 0, nullptr, 0, 0, context, nullptr), kNoResponse);
    EXPECT_FALSE(context->open);
}

TEST_F(Brix3Library, ChallengeAfterRandomInjection)
{
    ASSERT_EQ(OpenDevice(0, 0, 0, nullptr, 0, 0, context, nullptr), 0);
    sim.control({{"op", "set"}, {"values", {{"fresh_random_needed", true}}}});
    apdus();
    unsigned char random[16];
    ASSERT_EQ(GetRandomNumber(random, sizeof random, context, nullptr), 0);
    const auto sent = apdus();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].substr(0, 10), "80110000ff");
    EXPECT_EQ(sent[1].size(), 2u * (5 + 255));
}

TEST_F(Brix3Library, LibraryDoneReleasesWhatTheProcessHolds)
{
    ASSERT_EQ(OpenDevice(0, 0, 0, nullptr, 0, 0, context, nullptr), 0);
    ASSERT_EQ(SCLock(context), 0);
    ModuleLock other;
    ASSERT_EQ(other.open(scratch + "/locks", "Global\\Brix3TokenEventhidraw0"), 0);
    EXPECT_EQ(other.lock(std::chrono::milliseconds(0)), ETIMEDOUT);
    LibraryDone();
    EXPECT_EQ(other.lock(std::chrono::milliseconds(0)), 0) << "the token lock was released";
    EXPECT_EQ(LibraryReferenceCount(), 0u);
    DeviceContext* more = nullptr;
    EXPECT_EQ(CreateHandle(&more), kLibraryNotReady);
    EXPECT_EQ(ReadMemory(0, 0, reinterpret_cast<unsigned char*>(&more), 1, context), kLibraryNotReady);
    // The library starts afresh.
    ASSERT_EQ(InitializeLibrary(nullptr), 0);
    EXPECT_EQ(LibraryReferenceCount(), 1u);
    ASSERT_EQ(other.unlock(), 0);
    ASSERT_EQ(OpenDevice(0, 0, 0, nullptr, 0, 0, context, nullptr), 0);
}

TEST_F(Brix3Library, ATokenLockWhoseHolderDiedIsTakenOver)
{
    ASSERT_EQ(OpenDevice(0, 0, 0, nullptr, 0, 0, context, nullptr), 0);
    const std::string folder = scratch + "/locks";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Another process takes the module's token lock and keeps it until it is killed.
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ModuleLock lock;
        if (lock.open(folder, "Global\\Brix3TokenEventhidraw0") != 0 || lock.lock(std::chrono::seconds(10)) != 0) {
            ::_exit(1);
        }
        [[maybe_unused]] const ssize_t written = ::write(ready[1], "h", 1);
        for (;;) {
            ::pause();
        }
    }
    char tag = 0;
    ASSERT_EQ(::read(ready[0], &tag, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ModuleLock probe;
    ASSERT_EQ(probe.open(folder, "Global\\Brix3TokenEventhidraw0"), 0);
    EXPECT_EQ(probe.lock(std::chrono::milliseconds(0)), ETIMEDOUT) << "the other process holds it";
    probe.close();
    Status status = 0xFFFF;
    std::thread reader([&] {
        unsigned char buffer[8];
        status = ReadMemory(0, 0, buffer, sizeof buffer, context);
    });
    ASSERT_EQ(::kill(holder, SIGKILL), 0);
    ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
    reader.join();
    EXPECT_EQ(status, 0);
}

TEST_F(Brix3Library, InitialiseTwiceFinaliseOnce)
{
    ASSERT_EQ(InitializeLibrary(nullptr), 0);
    ASSERT_EQ(FinalizeLibrary(nullptr), 0);
    EXPECT_EQ(LibraryReferenceCount(), 1u);
    std::uint32_t count = 0;
    ASSERT_EQ(GetModuleCount(&count), 0);
    EXPECT_EQ(count, 2u);
}

} // namespace

namespace {

using namespace Brix3;

class Brix3LibraryRecords : public Brix3Test::LibraryFixture
{
};

TEST_F(Brix3LibraryRecords, InformationRecordsAndPassedThroughStatuses)
{
    ASSERT_EQ(OpenDevice(0, 0, 0, nullptr, 0, 0, context, nullptr), 0);
    _ModuleInfo info;
    ASSERT_EQ(GetModuleInfo(&info, context), 0);
    EXPECT_EQ(info.memorySize, 32255);  // serial byte 0 = 1
    EXPECT_EQ(info.keyCapacity, 128);   // serial byte 1 = 2
    EXPECT_EQ(info.version[11], 11);
    unsigned char remaining[4];
    ASSERT_EQ(GetRemainingMemorySize(remaining, sizeof remaining, context), 0);
    EXPECT_EQ(Brix3Test::hex(remaining, 4), "0001e240");
    _MemoryVolumes volumes;
    ASSERT_EQ(GetMemoryVolumes(&volumes, context), 0);
    EXPECT_EQ(volumes.record[17], 18);
    _SymKeyCount keys;
    ASSERT_EQ(GetSymmetricKeyCount(&keys, context), 0);
    EXPECT_EQ(keys.record[5], 6);
    // The simulated card knows no GET STATUS: its status word comes back unchanged.
    std::int16_t first = 0;
    std::int16_t second = 0;
    EXPECT_EQ(GetStatus(&first, &second, context), 0x6D00);
    // The last status word is one for the process: a call on another thread sets it.
    Brix_errCode = 0;
    std::thread([this] { EXPECT_EQ(ChangeOperationMode(1, context), 0x6D00); }).join();
    EXPECT_EQ(Brix_errCode.load(), 0x6D00);
    unsigned char serial[8];
    ASSERT_EQ(GetSerialNumber(serial, sizeof serial, context), 0);
    EXPECT_EQ(Brix_errCode.load(), kCardSuccess);
    // Access type 2 at level 3 is refused before anything is sent.
    const unsigned char key[16] = {1};
    EXPECT_EQ(SetKey(2, 1, key, sizeof key, context), kInvalidCase);
    EXPECT_EQ(CloseDevice(context), 0);
    EXPECT_EQ(CloseDevice(context), kNotOpen);
}

} // namespace

namespace {

class Brix3FileCommands : public Brix3Test::LibraryFixture
{
};

TEST_F(Brix3FileCommands, CommandBytes)
{
    using namespace Brix3;
    ASSERT_EQ(OpenDevice(0, 0, 0, nullptr, 0, 0, context, nullptr), 0);
    apdus();
    const unsigned char rules[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const unsigned char id[2] = {0x40, 0x01};
    SCCreateBinaryFile(0x4001, 0x0200, rules, context);
    SCCreateRecordFile(0x4002, 4, 64, rules, context);
    SCCreateDirectory(0, 0x3F05, reinterpret_cast<const unsigned char*>("app"), 3, rules, context);
    SCFileActivation(0, id, 2, true, context);
    SCSEStore(2, context);
    const unsigned char hash[20] = {};
    const unsigned char signature[128] = {};
    SCVerifySignature(hash, sizeof hash, signature, sizeof signature, context);
    const auto sent = apdus();
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0], "00e000001762158002020082010183024001" "8c080102030405060708");
    EXPECT_EQ(sent[1].substr(0, 28), "00e0000018621682060221004000");
    EXPECT_EQ(sent[2].substr(0, 14), "00e00000186216");
    EXPECT_EQ(sent[3], "004400000" "24001");
    EXPECT_EQ(sent[4], "0022f202");
    EXPECT_EQ(sent[5].substr(0, 20), "002a00a8998014000000");
    std::vector<unsigned char> big(2100);
    EXPECT_EQ(SCVerifySignature(big.data(), 1000, big.data(), 1100, context), kLcTooBig);
}

} // namespace
