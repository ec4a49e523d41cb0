// The library against the simulated module: logins, PINs, auto-login, key slots, memories,
// names, serial number and information block.

#include <cerrno>
#include <atomic>
#include <cstring>
#include <functional>
#include <set>
#include <tuple>

#include "Brix2Fixture.h"
#include "BrixHID.h"
#include "Brix2TokenText.h"

namespace {

using BrixSim::Bytes;
using BrixSim::Key;

class DeviceTest : public Brix2Fixture
{
};

TEST_F(DeviceTest, LoginsWithRightAndWrongPin)
{
    auto brix = openBrix();
    EXPECT_EQ(0, brix->UserLogin(bytes("1234"), 4));
    EXPECT_EQ(263, brix->UserLogin(bytes("1235"), 4));
    EXPECT_STREQ("The PIN is incorrect.", Brix2::tokenErrorMessage(brix->UserLogin(bytes(""), 0)));
    EXPECT_EQ(0, brix->MasterLogin(bytes("master-pin"), 10));
    EXPECT_EQ(263, brix->MasterLogin(bytes("1234"), 4));
    // A long PIN spans several chunks.
    EXPECT_EQ(263, brix->UserLogin(bytes(std::string(128, 'p')), 128));
}

TEST_F(DeviceTest, PinChangesRewrapTheKeyBlocks)
{
    {
        auto brix = openBrix();
        ASSERT_EQ(0, brix->UserLogin(bytes("1234"), 4));
        ASSERT_EQ(0, brix->SetUserPin(bytes("a-new-user-pin-of-20"), 20));
        ASSERT_EQ(0, brix->MasterLogin(bytes("master-pin"), 10));
        ASSERT_EQ(0, brix->SetMasterPin(bytes("m2"), 2));
    }
    const Key userPin = module->pinKey("a-new-user-pin-of-20");
    EXPECT_EQ(BrixSim::aes(userPin, setup.a), [&] {
        Key k{};
        const Bytes stored = module->keyMemory(128, 16);
        std::memcpy(k.data(), stored.data(), 16);
        return k;
    }());
    auto brix = openBrix();
    EXPECT_EQ(263, brix->UserLogin(bytes("1234"), 4));
    EXPECT_EQ(0, brix->UserLogin(bytes("a-new-user-pin-of-20"), 20));
    EXPECT_EQ(263, brix->MasterLogin(bytes("master-pin"), 10));
    EXPECT_EQ(0, brix->MasterLogin(bytes("m2"), 2));
}

TEST_F(DeviceTest, AutoLoginSetStatusLoginAndReset)
{
    const Key key = BrixSim::keyFrom("auto-login key!!");
    const Key other = BrixSim::keyFrom("another key.....");
    auto brix = openBrix();
    EXPECT_EQ(262, brix->GetAutoLoginStatus());
    EXPECT_EQ(262, brix->AutoLogin(key.data()));
    // Writing the record needs block D, which the master login unwraps.
    ASSERT_EQ(0, brix->UserLogin(bytes("1234"), 4));
    EXPECT_EQ(261, brix->SetAutoLogin(bytes("1234"), 4, key.data()));
    ASSERT_EQ(0, brix->MasterLogin(bytes("master-pin"), 10));
    ASSERT_EQ(0, brix->SetAutoLogin(bytes("1234"), 4, key.data()));
    EXPECT_EQ(0, brix->GetAutoLoginStatus());
    EXPECT_EQ((Bytes{0x49, 4}), module->keyMemory(80, 2));
    const Key sealed = BrixSim::aes(key, BrixSim::keyFrom("1234"));
    EXPECT_EQ(Bytes(sealed.begin(), sealed.end()), module->keyMemory(96, 16));

    auto fresh = openBrix();
    EXPECT_EQ(0, fresh->AutoLogin(key.data()));
    EXPECT_EQ(261, fresh->AutoLogin(other.data()));

    ASSERT_EQ(0, fresh->MasterLogin(bytes("master-pin"), 10));
    ASSERT_EQ(0, fresh->AutoLogin(key.data()));
    ASSERT_EQ(0, fresh->ResetAutoLogin());
    EXPECT_EQ(262, fresh->GetAutoLoginStatus());
    EXPECT_EQ(Bytes(2, 0), module->keyMemory(80, 2));
    EXPECT_EQ(Bytes(16, 0), module->keyMemory(96, 16));
    EXPECT_EQ(262, fresh->AutoLogin(key.data()));
}

TEST_F(DeviceTest, KvSlotsComputeAesUnderTheSlotKey)
{
    const Key slotKey = BrixSim::keyFrom("kv slot key 0003");
    const Key input = BrixSim::keyFrom("sixteen byte in.");
    auto brix = openBrix();
    ASSERT_EQ(0, brix->UserLogin(bytes("1234"), 4));
    ASSERT_EQ(0, brix->SetKV(3, slotKey.data()));
    EXPECT_EQ(slotKey, module->kvKey(3));
    Key out{}, back{};
    ASSERT_EQ(0, brix->EncByKV(3, input.data(), out.data()));
    EXPECT_EQ(BrixSim::aes(slotKey, input), out);
    ASSERT_EQ(0, brix->DecByKV(3, out.data(), back.data()));
    EXPECT_EQ(input, back);
    EXPECT_EQ(261, brix->SetKV(16, slotKey.data()));
    EXPECT_EQ(261, brix->EncByKV(-1, input.data(), out.data()));

    ASSERT_EQ(0, brix->EncByCustomKey(slotKey.data(), input.data(), out.data()));
    EXPECT_EQ(BrixSim::aes(slotKey, input), out);
    ASSERT_EQ(0, brix->DecByCustomKey(slotKey.data(), out.data(), back.data()));
    EXPECT_EQ(input, back);
    ASSERT_EQ(0, brix->EncBlock(slotKey.data(), input.data(), out.data()));
    EXPECT_EQ(BrixSim::aes(slotKey, input), out);
}

struct Range
{
    unsigned address;
    unsigned length;
};
const Range kRanges[] = {{0, 1}, {10, 20}, {15, 2}, {16, 16}, {60, 70}, {63, 65}, {100, 64}, {1, 200}, {0, 0}};

Bytes pattern(unsigned length, unsigned seed)
{
    Bytes data(length);
    for (unsigned i = 0; i < length; ++i)
        data[i] = static_cast<unsigned char>(seed * 31 + i * 7 + 1);
    return data;
}

TEST_F(DeviceTest, FreeAndDeveloperMemoryAcrossBoundaries)
{
    auto brix = openBrix();
    ASSERT_EQ(0, brix->MasterLogin(bytes("master-pin"), 10));
    unsigned seed = 0;
    for (const Range r : kRanges) {
        const Bytes data = pattern(r.length, ++seed);
        Bytes read(r.length + 1, 0xEE);
        ASSERT_EQ(0, brix->WriteFreeMemory(r.address, r.length, data.data())) << r.address;
        ASSERT_EQ(0, brix->ReadFreeMemory(r.address, r.length, read.data()));
        EXPECT_EQ(data, Bytes(read.begin(), read.end() - 1)) << r.address << "+" << r.length;
        EXPECT_EQ(0xEE, read.back());
        EXPECT_EQ(data, module->freeMemory(r.address, r.length));

        ASSERT_EQ(0, brix->WriteDeveloperMemory(r.address, r.length, data.data()));
        ASSERT_EQ(0, brix->ReadDeveloperMemory(r.address, r.length, read.data()));
        EXPECT_EQ(data, Bytes(read.begin(), read.end() - 1));
        EXPECT_EQ(data, module->developerMemory(r.address, r.length));
    }
}

// (command, address, byte 6) of the headers sent since `from`.
std::vector<std::tuple<int, unsigned, int>> headersSince(const BrixSim::Module& module, std::size_t from)
{
    std::vector<std::tuple<int, unsigned, int>> result;
    const std::vector<Bytes> headers = module.headers();
    for (std::size_t i = from; i < headers.size(); ++i)
        result.emplace_back(headers[i][1], headers[i][4] | headers[i][5] << 8, headers[i][6]);
    return result;
}

TEST_F(DeviceTest, PartialBlocksAndPieces)
{
    auto brix = openBrix();
    unsigned char buffer[200] = {};
    // Reading 20 bytes at 10 reads the aligned blocks at 0 and 16.
    std::size_t from = module->headers().size();
    ASSERT_EQ(0, brix->ReadFreeMemory(10, 20, buffer));
    using H = std::tuple<int, unsigned, int>;
    EXPECT_EQ((std::vector<H>{H{0x55, 0, 16}, H{0x55, 16, 16}}), headersSince(*module, from));
    // Writing them writes up to the boundary, then the rest.
    from = module->headers().size();
    ASSERT_EQ(0, brix->WriteFreeMemory(10, 20, buffer));
    EXPECT_EQ((std::vector<H>{H{0x54, 10, 6}, H{0x54, 16, 14}}), headersSince(*module, from));
    // 130 bytes travel in three pieces of at most 64, each under its own lock.
    const int opens = sys->opens();
    ASSERT_EQ(0, brix->ReadFreeMemory(60, 130, buffer));
    EXPECT_EQ(3, sys->opens() - opens);
    // The last byte of the address space is passed on; the module refuses it.
    EXPECT_EQ(EFAULT, brix->ReadFreeMemory(0xFFF0, 16, buffer));
}

TEST_F(DeviceTest, UserMemoryUnderBuiltInAndCallersKey)
{
    const Key callers = BrixSim::keyFrom("caller's own key");
    auto brix = openBrix();
    ASSERT_EQ(0, brix->UserLogin(bytes("1234"), 4));
    unsigned seed = 0;
    for (const Range r : kRanges) {
        for (const Key* key : {static_cast<const Key*>(nullptr), &callers}) {
            const Bytes data = pattern(r.length, ++seed);
            const Key streamKey = key ? *key : userKey;
            if (key)
                ASSERT_EQ(0, brix->WriteUserMemory(r.address, r.length, key->data(), data.data()));
            else
                ASSERT_EQ(0, brix->WriteUserMemory(r.address, r.length, data.data()));
            Bytes expected = data;
            const Bytes stream = module->userKeystream(streamKey, r.address, r.length);
            for (unsigned i = 0; i < r.length; ++i)
                expected[i] ^= stream[i];
            EXPECT_EQ(expected, module->userMemory(r.address, r.length)) << r.address << "+" << r.length;

            Bytes read(r.length);
            if (key)
                ASSERT_EQ(0, brix->ReadUserMemory(r.address, r.length, key->data(), read.data()));
            else
                ASSERT_EQ(0, brix->ReadUserMemory(r.address, r.length, read.data()));
            EXPECT_EQ(data, read);
        }
    }
}

TEST_F(DeviceTest, NamesKeepThirtyOneCharacters)
{
    auto brix = openBrix();
    ASSERT_EQ(0, brix->UserLogin(bytes("1234"), 4));
    const std::string name31(31, 'n');
    char buffer[40];
    ASSERT_EQ(0, brix->SetModuleName(name31.c_str()));
    ASSERT_EQ(0, brix->GetModuleName(buffer, 32));
    EXPECT_EQ(name31, buffer);
    ASSERT_EQ(0, brix->SetModuleName((std::string(31, 'x') + "y").c_str()));
    ASSERT_EQ(0, brix->GetModuleName(buffer, 32));
    EXPECT_EQ(std::string(31, 'x'), buffer);
    EXPECT_EQ(0, module->keyMemory(176 + 31, 1)[0]);

    // At most size bytes are written.
    std::memset(buffer, '#', sizeof buffer);
    ASSERT_EQ(0, brix->GetModuleName(buffer, 8));
    EXPECT_EQ("xxxxxxx", std::string(buffer));
    EXPECT_EQ('#', buffer[8]);
}

TEST_F(DeviceTest, ClosingThePortClearsTheKeyBlocks)
{
    BrixHID* object = CreateBrixHID(environment);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(0, k2_OpenDevice(object, 0));
    ASSERT_EQ(0, UserLogin(object, bytes("1234"), 4));
    const Brix2::Block none{};
    EXPECT_NE(object->a, none);
    ASSERT_EQ(0, ClosePort(object));
    for (const Brix2::Block* block : {&object->a, &object->b, &object->c, &object->d})
        EXPECT_EQ(*block, none);
    EXPECT_EQ(-2, GetBrixID(object));
    EXPECT_EQ(-1, object->fd);
    EXPECT_FALSE(object->lock.isOpen());
    DestroyBrixHID(object);
}

TEST_F(DeviceTest, IdentitySerialAndInformation)
{
    Brix brix(2, environment);
    EXPECT_EQ(-1, brix.GetBrixID());
    ASSERT_EQ(0, brix.OpenDevice(0));
    EXPECT_EQ(1, brix.GetBrixID());
    EXPECT_EQ(258, brix.OpenDevice(0));
    EXPECT_EQ(1, brix.CheckModuleExistence());

    unsigned char serial[6] = {};
    ASSERT_EQ(0, brix.GetSerialNumber(serial));
    EXPECT_EQ(0, std::memcmp(serial, setup.serial.data(), 6));

    int first = 0, second = 0, third = 0;
    ASSERT_EQ(0, brix.GetMemoryInfo(&first, &second, &third));
    EXPECT_EQ(1024, first);
    EXPECT_EQ(2048, second);
    EXPECT_EQ(512, third);
    ASSERT_EQ(0, brix.GetKeyCount(&first, &second));
    EXPECT_EQ(32, first);
    EXPECT_EQ(16, second);
    int version = 0, f1 = -1, f2 = -1, f3 = -1, f4 = -1;
    ASSERT_EQ(0, brix.GetVersionInfo(&version, &f1, &f2, &f3, &f4));
    EXPECT_EQ(0x21, version);
    EXPECT_EQ(0, f1);
    EXPECT_EQ(1, f2);
    EXPECT_EQ(1, f3);
    EXPECT_EQ(0, f4);

    EXPECT_EQ(262, brix.SetModuleType(2));
    EXPECT_EQ(0, brix.SetModuleType(1));
    EXPECT_EQ(262, brix.SetBrixFunctionality(1));
    EXPECT_EQ(262, brix.ReadSorvaneticsMemory(0, 1, serial));

    EXPECT_EQ(0, brix.CloseDevice());
    EXPECT_EQ(-2, brix.GetBrixID());
}

TEST_F(DeviceTest, SlotsAreCheckedAgainstTheInformationBlock)
{
    setup.slotBits = 0x10;
    module = std::make_shared<BrixSim::Module>(setup);
    sys->addModule(1, module);
    auto brix = openBrix();
    const Key key = BrixSim::keyFrom("kv slot key 0000");
    const int reports = module->reportsReceived();
    EXPECT_EQ(261, brix->SetKV(0, key.data()));
    EXPECT_EQ(reports, module->reportsReceived());
}

TEST_F(DeviceTest, OpeningNoncesAreRandom)
{
    auto brix = openBrix();
    unsigned char serial[6];
    const Key key = BrixSim::keyFrom("some caller key.");
    Key out{};
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(0, brix->GetSerialNumber(serial));
        ASSERT_EQ(0, brix->MasterLogin(bytes("master-pin"), 10));
        ASSERT_EQ(0, brix->EncByCustomKey(key.data(), key.data(), out.data()));
    }
    std::set<Bytes> nonces;
    for (const Bytes& open : module->openings()) {
        nonces.insert(Bytes(open.begin(), open.begin() + 6));
        EXPECT_EQ(Bytes(9, 0), Bytes(open.begin() + 7, open.end()));
    }
    EXPECT_EQ(module->openings().size(), nonces.size());
    EXPECT_EQ(24u, nonces.size());
}

TEST_F(DeviceTest, NameIsReadAtMostThirtyOneBytes)
{
    auto brix = openBrix();
    ASSERT_EQ(0, brix->MasterLogin(bytes("master-pin"), 10));
    // No terminating zero: only 31 bytes may be read (the sanitizer build sees any more).
    auto unterminated = std::make_unique<char[]>(31);
    std::memset(unterminated.get(), 'u', 31);
    ASSERT_EQ(0, brix->SetModuleName(unterminated.get()));
    char name[32];
    ASSERT_EQ(0, brix->GetModuleName(name, sizeof name));
    EXPECT_EQ(std::string(31, 'u'), name);
}

TEST_F(DeviceTest, InitWithoutDKeepsD)
{
    auto brix = openBrix();
    unsigned char data[4] = {1, 2, 3, 4};
    ASSERT_EQ(0, brix->Init(setup.a.data(), setup.b.data(), setup.c.data()));
    // D is still unset: the developer write (device key D) is refused.
    EXPECT_EQ(261, brix->WriteDeveloperMemory(0, 4, data));
    ASSERT_EQ(0, brix->MasterLogin(bytes("master-pin"), 10));
    const Key wrong = BrixSim::keyFrom("not block B");
    EXPECT_EQ(261, brix->Init(setup.a.data(), wrong.data(), setup.c.data()));
    ASSERT_EQ(0, brix->Init(setup.a.data(), setup.b.data(), setup.c.data()));
    EXPECT_EQ(0, brix->WriteDeveloperMemory(0, 4, data));
    EXPECT_EQ(Bytes(data, data + 4), module->developerMemory(0, 4));
}

TEST_F(DeviceTest, ReopensAfterClose)
{
    auto brix = openBrix();
    ASSERT_EQ(0, brix->MasterLogin(bytes("master-pin"), 10));
    ASSERT_EQ(0, brix->CloseDevice());
    EXPECT_EQ(-2, brix->GetBrixID());
    ASSERT_EQ(0, brix->OpenDevice(0));
    EXPECT_EQ(1, brix->GetBrixID());
    // Closing cleared the key blocks: the protected write is refused until a new login.
    unsigned char data[4] = {1, 2, 3, 4};
    EXPECT_EQ(261, brix->WriteDeveloperMemory(0, 4, data));
    ASSERT_EQ(0, brix->MasterLogin(bytes("master-pin"), 10));
    EXPECT_EQ(0, brix->WriteDeveloperMemory(0, 4, data));
}

// Records the pauses the library asks for instead of sleeping.
class PauseRecorder : public BrixSim::SimulatedHidraw
{
public:
    using SimulatedHidraw::SimulatedHidraw;
    void pause(std::chrono::microseconds duration) override
    {
        if (duration == std::chrono::milliseconds(10))
            ++mCommandPauses;
    }
    int take() { return mCommandPauses.exchange(0); }

private:
    std::atomic<int> mCommandPauses{0};
};

TEST_F(DeviceTest, CommandsPauseTenMilliseconds)
{
    auto recorder = std::make_shared<PauseRecorder>(environment.deviceDirectory);
    recorder->addModule(1, module);
    environment.sys = recorder;
    environment.commandPause = std::chrono::milliseconds(10);
    auto brix = openBrix();
    ASSERT_EQ(0, brix->MasterLogin(bytes("master-pin"), 10));
    recorder->take();
    unsigned char data[16] = {};
    Key out{};
    const Key key = BrixSim::keyFrom("transport-key-01");
    struct Case
    {
        const char* name;
        std::function<int()> operation;
        int pauses;
    };
    const Case cases[] = {
        {"free write", [&] { return brix->WriteFreeMemory(0, 16, data); }, 1},
        {"free read", [&] { return brix->ReadFreeMemory(0, 16, data); }, 0},
        {"key memory read", [&] { return brix->GetAutoLoginStatus() == 262 ? 0 : 1; }, 1},
        {"serial", [&] { return brix->GetSerialNumber(data); }, 1},
        {"developer write", [&] { return brix->WriteDeveloperMemory(0, 16, data); }, 1},
        {"developer read", [&] { return brix->ReadDeveloperMemory(0, 16, data); }, 1},
        {"set KV", [&] { return brix->SetKV(0, key.data()); }, 1},
        {"encrypt with KV", [&] { return brix->EncByKV(0, key.data(), out.data()); }, 1},
        {"parameters", [&] { return brix->SetBrixParameters(key.data(), data); }, 1},
        {"access keys", [&] { return brix->WriteAccessKey(key.data()); }, 4},
        {"user login", [&] { return brix->UserLogin(bytes("1234"), 4); }, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(0, c.operation()) << c.name;
        EXPECT_EQ(c.pauses, recorder->take()) << c.name;
    }
}

TEST_F(DeviceTest, TransportAndAccessKeys)
{
    const Key transport = BrixSim::keyFrom("transport-key-01");
    const Key next = BrixSim::keyFrom("transport-key-02");
    const unsigned char parameters[15] = {1, 2, 3};
    auto brix = openBrix();
    EXPECT_EQ(EINVAL, brix->SetKAB(next.data(), transport.data()));
    ASSERT_EQ(0, brix->SetKAB(transport.data(), next.data()));
    EXPECT_EQ(0, brix->ChangeKAB(next.data(), transport.data()));
    EXPECT_EQ(0, brix->SetBrixParameters(transport.data(), parameters));
    EXPECT_EQ(1, brix->SetBrixParameters(next.data(), parameters));
    EXPECT_EQ(259, brix->WriteAccessKey(next.data()));
    // Written access keys replace the module's blocks: Init with them authenticates.
    const Key a = BrixSim::keyFrom("new block A"), b = BrixSim::keyFrom("new block B");
    const Key c = BrixSim::keyFrom("new block C"), d = BrixSim::keyFrom("new block D");
    ASSERT_EQ(0, brix->NetInit(a.data(), b.data(), c.data(), d.data()));
    ASSERT_EQ(0, brix->WriteAccessKey(transport.data()));
    auto other = openBrix();
    EXPECT_EQ(0, other->Init(a.data(), b.data(), c.data(), d.data()));
    EXPECT_EQ(261, other->Init(b.data(), a.data(), c.data(), d.data()));
}

TEST_F(DeviceTest, KeySettingsNeededOnlyWhereKeysAre)
{
    std::filesystem::remove(environment.settingsFile);
    auto brix = openBrix();
    unsigned char buffer[32];
    EXPECT_EQ(ENOENT, brix->UserLogin(bytes("1234"), 4));
    EXPECT_EQ(ENOENT, brix->ReadUserMemory(0, 4, buffer));
    EXPECT_EQ(0, brix->ReadFreeMemory(0, 4, buffer));
    EXPECT_EQ(0, brix->GetSerialNumber(buffer));
    EXPECT_EQ(0, brix->GetModuleName(reinterpret_cast<char*>(buffer), 32));
    EXPECT_EQ(1, brix->GetModuleCount());

    writeSettings(setup.derivation, userKey);
    ::chmod(environment.settingsFile.c_str(), 0666);
    EXPECT_EQ(EACCES, brix->UserLogin(bytes("1234"), 4));
    ::chmod(environment.settingsFile.c_str(), 0600);
    EXPECT_EQ(0, brix->UserLogin(bytes("1234"), 4));
}

} // namespace
