// Damaged, dropped, repeated and late replies, and arguments refused before any report.

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "Brix2Fixture.h"

namespace {

using BrixSim::Bytes;
using BrixSim::Key;
using Change = std::function<std::vector<Bytes>(const Bytes&)>;

// Changes the step-th reply of a command the first `times` times it is sent (times < 0: always).
BrixSim::Module::ReplyFilter onReply(int command, int step, Change change, int times = 1)
{
    auto left = std::make_shared<int>(times);
    return [=](int c, int s, const Bytes& reply) {
        if (c != command || s != step || *left == 0)
            return std::vector<Bytes>{reply};
        if (*left > 0)
            --*left;
        return change(reply);
    };
}

Change flipByte(std::size_t index, unsigned char mask = 0xFF)
{
    return [=](const Bytes& reply) {
        Bytes damaged = reply;
        damaged[index] ^= mask;
        return std::vector<Bytes>{damaged};
    };
}

Change replaceWith(Bytes message)
{
    return [=](const Bytes&) { return std::vector<Bytes>{message}; };
}

const Change kDrop = [](const Bytes&) { return std::vector<Bytes>{}; };
const Change kRepeat = [](const Bytes& reply) { return std::vector<Bytes>{reply, reply}; };

Change delay(std::chrono::milliseconds wait)
{
    return [=](const Bytes& reply) {
        std::this_thread::sleep_for(wait);
        return std::vector<Bytes>{reply};
    };
}

const Bytes kMarker = {0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

class FaultTest : public Brix2Fixture
{
};

TEST_F(FaultTest, DamagedRepliesGiveTheirCodes)
{
    const Key key = BrixSim::keyFrom("some caller key.");
    struct Case
    {
        const char* name;
        int command;
        int step;
        Change change;
        int times;
        std::function<int(Brix&)> operation;
        int expected;
    };
    Key out{};
    unsigned char buffer[64];
    const Case cases[] = {
        {"opening echo", 0x31, 0, flipByte(0), 1,
         [&](Brix& b) { return b.EncByCustomKey(key.data(), key.data(), out.data()); }, 260},
        {"opening status", 0x31, 0, flipByte(1, 0x01), 1,
         [&](Brix& b) { return b.EncByCustomKey(key.data(), key.data(), out.data()); }, 259},
        {"device proof", 0x31, 1, flipByte(3), 1,
         [&](Brix& b) { return b.EncByCustomKey(key.data(), key.data(), out.data()); }, 261},
        {"free read marker", 0x55, 0, replaceWith(kMarker), -1,
         [&](Brix& b) { return b.ReadFreeMemory(0, 16, buffer); }, EFAULT},
        {"key memory marker", 0x59, 0, replaceWith(kMarker), -1, [&](Brix& b) { return b.GetAutoLoginStatus(); },
         EFAULT},
        {"user read marker", 0x41, 2, replaceWith(kMarker), -1,
         [&](Brix& b) { return b.ReadUserMemory(0, 16, buffer); }, EFAULT},
        {"key fetch marker", 0x5B, 0, replaceWith(kMarker), 1,
         [&](Brix& b) { return b.UserLogin(reinterpret_cast<const unsigned char*>("1234"), 4); }, 257},
        {"read of 0 bytes", 0x41, 0, replaceWith(Bytes{}), 1, [&](Brix& b) { return b.GetSerialNumber(buffer); },
         EIO},
        {"serial echo", 0x41, 0, flipByte(0), 1, [&](Brix& b) { return b.GetSerialNumber(buffer); }, 256},
        {"dropped reply", 0xAB, 0, kDrop, 1,
         [&](Brix& b) {
             int x, y;
             return b.GetKeyCount(&x, &y);
         },
         ETIMEDOUT},
        {"stale report", 0x70, 0, kRepeat, 1, [&](Brix& b) { return b.SetKV(1, key.data()); }, 261},
        {"write status echo", 0x58, 2, flipByte(0), 1, [&](Brix& b) { return b.SetModuleName("name"); }, 260},
        {"transport key status", 0xA7, 0, flipByte(1, 0x01), 1,
         [&](Brix& b) {
             const Key old = BrixSim::keyFrom("transport-key-01");
             return b.SetKAB(old.data(), key.data());
         },
         EINVAL},
        {"parameters echo", 0xAA, 0, flipByte(0), 1,
         [&](Brix& b) {
             const Key old = BrixSim::keyFrom("transport-key-01");
             return b.SetBrixParameters(old.data(), buffer);
         },
         256},
    };
    auto brix = openBrix();
    for (const Case& c : cases) {
        // A failed login leaves no key blocks behind: log in afresh for every case.
        ASSERT_EQ(0, brix->MasterLogin(bytes("master-pin"), 10));
        module->setFilter(onReply(c.command, c.step, c.change, c.times));
        EXPECT_EQ(c.expected, c.operation(*brix)) << c.name;
        module->setFilter(nullptr);
    }
}

TEST_F(FaultTest, DamagedStoredRecords)
{
    auto brix = openBrix();
    const Key key = BrixSim::keyFrom("auto-login key!!");
    // An auto-login length above 16 is refused before any login.
    module->setKeyMemory(80, {0x49, 17});
    EXPECT_EQ(261, brix->AutoLogin(key.data()));
    // A name without its terminating zero.
    module->setKeyMemory(176, Bytes(32, 'z'));
    char name[40];
    std::memset(name, '#', sizeof name);
    EXPECT_EQ(EBADMSG, brix->GetModuleName(name, sizeof name));
    EXPECT_EQ('#', name[0]);
}

TEST_F(FaultTest, FailedBlockIsRetriedAfterDroppingLateInput)
{
    auto brix = openBrix();
    ASSERT_EQ(0, brix->MasterLogin(bytes("master-pin"), 10));
    Bytes data(48);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i + 1);
    ASSERT_EQ(0, brix->WriteFreeMemory(0, 48, data.data()));

    Bytes read(48);
    // A reply that never comes: the block is read again.
    module->setFilter(onReply(0x55, 0, kDrop));
    ASSERT_EQ(0, brix->ReadFreeMemory(0, 48, read.data()));
    EXPECT_EQ(data, read);
    // A reply that comes after the wait: its late copy must not stand in for the next block.
    module->setFilter(onReply(0x55, 0, delay(environment.replyTimeout + std::chrono::milliseconds(100))));
    ASSERT_EQ(0, brix->ReadFreeMemory(0, 48, read.data()));
    EXPECT_EQ(data, read);
    // A repeated reply is not read as the next block's.
    module->setFilter(onReply(0x55, 0, kRepeat));
    ASSERT_EQ(0, brix->ReadFreeMemory(0, 48, read.data()));
    EXPECT_EQ(data, read);
    // A late reply within the wait is fine.
    module->setFilter(onReply(0x55, 0, delay(std::chrono::milliseconds(50))));
    ASSERT_EQ(0, brix->ReadFreeMemory(0, 48, read.data()));
    EXPECT_EQ(data, read);
    // A lost status of a protected write: written again.
    module->setFilter(onReply(0x50, 3, kDrop));
    ASSERT_EQ(0, brix->WriteDeveloperMemory(5, 20, data.data()));
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 20), module->developerMemory(5, 20));
    // Failing twice is an error.
    module->setFilter(onReply(0x55, 0, kDrop, 2));
    EXPECT_EQ(ETIMEDOUT, brix->ReadFreeMemory(0, 16, read.data()));
}

TEST_F(FaultTest, BadArgumentsAreRefusedBeforeAnyReport)
{
    auto brix = openBrix();
    const std::string pin129(129, 'p');
    const std::string pin17(17, 'p');
    const Key key = BrixSim::keyFrom("some caller key.");
    unsigned char buffer[64] = {};
    struct Case
    {
        const char* name;
        std::function<int()> operation;
    };
    const Case cases[] = {
        {"user login, 129-byte PIN", [&] { return brix->UserLogin(bytes(pin129), 129); }},
        {"master login, 129-byte PIN", [&] { return brix->MasterLogin(bytes(pin129), 129); }},
        {"new user PIN of 129", [&] { return brix->SetUserPin(bytes(pin129), 129); }},
        {"new master PIN of 129", [&] { return brix->SetMasterPin(bytes(pin129), 129); }},
        {"auto-login PIN of 17", [&] { return brix->SetAutoLogin(bytes(pin17), 17, key.data()); }},
        {"auto-login without key", [&] { return brix->SetAutoLogin(bytes("1234"), 4, nullptr); }},
        {"read past 0xFFFF", [&] { return brix->ReadFreeMemory(0xFFF0, 0x11, buffer); }},
        {"write past 0xFFFF", [&] { return brix->WriteUserMemory(0x10000, 1, buffer); }},
        {"huge length", [&] { return brix->ReadDeveloperMemory(16, 0xFFFFFFF0u, buffer); }},
        {"null buffer", [&] { return brix->ReadFreeMemory(0, 4, nullptr); }},
        {"null name", [&] { return brix->SetModuleName(nullptr); }},
        {"name buffer of 0", [&] { return brix->GetModuleName(reinterpret_cast<char*>(buffer), 0); }},
        {"null PIN", [&] { return brix->UserLogin(nullptr, 4); }},
    };
    for (const Case& c : cases) {
        const int before = module->reportsReceived();
        EXPECT_EQ(EINVAL, c.operation()) << c.name;
        EXPECT_EQ(before, module->reportsReceived()) << c.name;
    }
    EXPECT_EQ(0, brix->ReadFreeMemory(0xFFF0, 0, buffer));
}

} // namespace
