#include "LibraryFixture.h"

#include "securemessaging/Brix3Cipher.h"
#include "securemessaging/Crc32.h"

#include <cstring>

namespace {

using namespace Brix3;
using Brix3Test::LibraryFixture;

class Brix3SecureMessaging : public LibraryFixture
{
protected:
    std::vector<unsigned char> levelKey(int level, std::size_t length)
    {
        return std::vector<unsigned char>(length, static_cast<unsigned char>(0x40 + level));
    }

    Status openProtected(std::uint8_t algorithm, std::size_t keyLength, int level = 0)
    {
        const auto key = levelKey(level, keyLength);
        return OpenDevice(0, 1, static_cast<_UserType>(level), key.data(), key.size(), algorithm, context, nullptr);
    }
};

class Brix3SecureMessagingNoSettings : public LibraryFixture
{
protected:
    Brix3SecureMessagingNoSettings() : LibraryFixture({"0"}, false) {}
};

TEST_F(Brix3SecureMessaging, ProtectedCommandsRoundTripUnderEachCipher)
{
    for (const auto& [algorithm, keyLength] :
         std::vector<std::pair<std::uint8_t, std::size_t>>{
             {0x44, 32}, {0x36, 32}, {0x34, 16}, {0x35, 24}, {0x24, 24}, {0x14, 8}}) {
        ASSERT_EQ(openProtected(algorithm, keyLength), 0) << int(algorithm);
        EXPECT_EQ(context->smClass, 0x08);
        EXPECT_TRUE(context->smResponse);
        EXPECT_NE(context->channel, 0);
        std::vector<unsigned char> data(300, algorithm);
        apdus();
        ASSERT_EQ(WriteMemory(0, 0, data.data(), static_cast<std::uint16_t>(data.size()), context), 0);
        std::vector<unsigned char> back(300);
        ASSERT_EQ(ReadMemory(0, 0, back.data(), static_cast<std::uint16_t>(back.size()), context), 0);
        EXPECT_EQ(back, data);
        for (const auto& apdu : apdus()) {
            EXPECT_EQ(apdu.substr(2, 6), "000000") << "every command goes wrapped";
        }
        ASSERT_EQ(CloseDevice(context), 0);
        EXPECT_EQ(sim.control({{"op", "state"}})["channels"].size(), 1u) << "the channel was closed";
    }
}

TEST_F(Brix3SecureMessaging, CountersAdvanceByOne)
{
    ASSERT_EQ(openProtected(0x36, 32), 0);
    apdus();
    unsigned char serial[8];
    ASSERT_EQ(GetSerialNumber(serial, 8, context), 0);
    ASSERT_EQ(GetSerialNumber(serial, 8, context), 0);
    const auto sent = apdus();
    ASSERT_EQ(sent.size(), 2u);
    std::uint32_t counters[2];
    for (int i = 0; i < 2; ++i) {
        const auto bytes = Brix3Test::unhex(sent[i]);
        ASSERT_EQ(bytes[4], 16);  // a 4-byte plain command makes one block with Le 2 * 16
        unsigned char plain[16];
        ASSERT_EQ(cbcZeroIv(0x36, context->slot->sm[context->channel].keys, bytes.data() + 5, 16, plain, false), 0);
        std::memcpy(&counters[i], plain + 4, 4);
        std::uint32_t crc;
        std::memcpy(&crc, plain, 4);
        EXPECT_EQ(crc, crc32Register(plain + 8, 5));
        EXPECT_EQ(plain[13], 0x80);
    }
    EXPECT_EQ(counters[1], counters[0] + 1);
}

TEST_F(Brix3SecureMessaging, WrappedLeHoldsTheEnvelopeOfTheAnswer)
{
    // Le is the smallest multiple of the block that holds the plain answer asked for and 11
    // bytes; the simulated token refuses any other.
    struct Case
    {
        std::uint8_t algorithm;
        std::size_t keyLength;
        const char* serialLe;  // plain Le 8
        const char* selectLe;  // no plain Le
        const char* readLe;    // plain Le 300: extended
    };
    for (const Case& c : {Case{0x36, 32, "20", "10", "0140"}, Case{0x24, 24, "18", "10", "0138"}}) {
        ASSERT_EQ(openProtected(c.algorithm, c.keyLength), 0) << int(c.algorithm);
        apdus();
        unsigned char serial[8];
        ASSERT_EQ(GetSerialNumber(serial, sizeof serial, context), 0);
        std::vector<unsigned char> buffer(300);
        ASSERT_EQ(ReadMemory(0, 0, buffer.data(), static_cast<std::uint16_t>(buffer.size()), context), 0);
        const auto sent = apdus();
        ASSERT_EQ(sent.size(), 3u) << "GET SERIAL, SELECT, READ BINARY";
        const auto tail = [](const std::string& apdu, std::size_t bytes) { return apdu.substr(apdu.size() - 2 * bytes); };
        EXPECT_EQ(tail(sent[0], 1), c.serialLe);
        EXPECT_EQ(tail(sent[1], 1), c.selectLe);
        EXPECT_EQ(sent[2].substr(8, 6), "000010") << "extended form";
        EXPECT_EQ(tail(sent[2], 2), c.readLe);
        ASSERT_EQ(CloseDevice(context), 0);
    }
}

TEST_F(Brix3SecureMessaging, DamagedProtectedAnswersAreUnusable)
{
    ASSERT_EQ(openProtected(0x44, 32), 0);
    unsigned char buffer[16];
    for (const char* damage : {"tail", "crc"}) {
        sim.control({{"op", "mangle"}, {"values", {{damage, true}}}});
        EXPECT_EQ(ReadMemory(0, 0, buffer, sizeof buffer, context), kUnpackUnusable) << damage;
    }
    // Raw answers: too short, not a multiple of the block, empty ciphertext.
    for (const char* raw : {"9000", "0102039000", "00"}) {
        sim.control({{"op", "mangle"}, {"values", {{"response", raw}}}});
        const Status status = ReadMemory(0, 0, buffer, sizeof buffer, context);
        EXPECT_EQ(status, kUnpackUnusable) << raw;
    }
    EXPECT_EQ(ReadMemory(0, 0, buffer, sizeof buffer, context), 0) << "the channel stays usable";
}

TEST_F(Brix3SecureMessaging, BadAuthenticationAnswersFail)
{
    for (const char* damage : {"auth_stamp", "auth_short"}) {
        sim.control({{"op", "mangle"}, {"values", {{damage, true}}}});
        EXPECT_EQ(openProtected(0x44, 32), kMutualAuthenticationFailed) << damage;
        EXPECT_FALSE(context->open);
        EXPECT_EQ(context->smClass, 0);
    }
    const auto wrongLength = levelKey(0, 16);
    EXPECT_EQ(OpenDevice(0, 1, 0, wrongLength.data(), 16, 0x44, context, nullptr), kWrongKeyLength);
    EXPECT_EQ(OpenDevice(0, 1, 4, wrongLength.data(), 16, 0x44, context, nullptr), kInvalidCase);
    // Level 2 on an adminless module does not exist.
    const auto key = levelKey(2, 32);
    EXPECT_EQ(OpenDevice(1, 1, 2, key.data(), 32, 0x44, context, nullptr), kAdminless);
}

TEST_F(Brix3SecureMessaging, StopSwitchesOffAndKeepAliveFailureCloses)
{
    ASSERT_EQ(openProtected(0x44, 32), 0);
    ASSERT_EQ(StopSecureMessaging(context), 0);
    EXPECT_EQ(context->smClass, 0);
    EXPECT_EQ(StopSecureMessaging(context), kSecureMessagingStopped);
    unsigned char buffer[8];
    ASSERT_EQ(ReadMemory(0, 0, buffer, sizeof buffer, context), 0);
    sim.control({{"op", "set"}, {"values", {{"keepalive_status", 0x6400}}}});
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_EQ(ReadMemory(0, 0, buffer, sizeof buffer, context), 0) << "0x6400 keeps the channel";
    sim.control({{"op", "set"}, {"values", {{"keepalive_status", 0x6A82}}}});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!context->dead && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(ReadMemory(0, 0, buffer, sizeof buffer, context), kNotOpen);
}

TEST_F(Brix3SecureMessagingNoSettings, WithoutHostIdentifierNothingIsSent)
{
    const std::vector<unsigned char> key(32, 0x40);
    apdus();
    ASSERT_EQ(OpenDevice(0, 0, 0, nullptr, 0, 0, context, nullptr), 0);
    apdus();
    EXPECT_EQ(StartSecureMessaging(0, key.data(), key.size(), 0x44, context, nullptr), kMutualAuthenticationFailed);
    EXPECT_TRUE(apdus().empty());
    // Level-3 login works and leaves the reference data as issued.
    ASSERT_EQ(LogIn(3, "1234", context), 0);
    EXPECT_EQ(sim.control({{"op", "state"}, {"level", 3}})["reference"], "464143544f525900");
}

} // namespace
