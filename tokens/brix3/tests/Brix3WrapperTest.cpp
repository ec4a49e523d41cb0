#include "Brix3Token.h"
#include "LibraryFixture.h"
#include "QuiloxToken.h"

namespace {

using TokenLib::Brix3Token;
using TokenLib::Token;

// The client's wrapper on a Brix3 token: zone keys, their zelk2 encryption and product data.
class Brix3WrapperTest : public Brix3Test::LibraryFixture
{
protected:
    // After the fixture's SetUp: the device library takes its environment at its first use.
    void SetUp() override
    {
        LibraryFixture::SetUp();
        token = std::make_unique<Brix3Token>(0);
        wrapper = std::make_unique<quilox::QuiloxToken>(token.get());
    }

    void TearDown() override
    {
        wrapper.reset();
        token.reset();
        LibraryFixture::TearDown();
    }

    std::unique_ptr<Brix3Token> token;
    std::unique_ptr<quilox::QuiloxToken> wrapper;
};

TEST_F(Brix3WrapperTest, ZoneKeysAndZonesOnTheToken)
{
    token->open(Token::Secure, Token::SecureChannelUser, Utilities::Binary(32, 0x40),
                Crypto::CipherEngine::Zelk2FastCbc);
    wrapper->login(Token::User, L"1234");
    Utilities::Binary key(32, 0);
    for (unsigned i = 0; i < 32; ++i)
        key.data()[i] = static_cast<unsigned char>(0xC0 ^ i);
    wrapper->setAuthenticationKey(true, 3, key);
    std::vector<unsigned char> buffer(64, 0x21), expected(64);
    auto zelk = Crypto::CipherEngine::create(Crypto::CipherEngine::Zelk2FastCbc);
    zelk->setPaddingState(false);
    zelk->setKey(key);
    zelk->encrypt(buffer.data(), static_cast<int>(buffer.size()), expected.data(), Utilities::Binary(16, 0));
    wrapper->encryptByAuthenticationKey(true, 3, buffer.data(), buffer.size());
    EXPECT_EQ(buffer, expected);

    std::vector<quilox::Zone> zones(2), back;
    zones[0].setZoneNumber(1);
    zones[1].setZoneNumber(4);
    zones[1].setName("second zone");
    wrapper->writeZones(zones);
    wrapper->writeBitwiseFields();
    wrapper->readBitwiseFields();
    wrapper->readZones(back);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].zoneNumber(), 4);
    EXPECT_EQ(back[1].name(), "second zone");
    EXPECT_EQ(wrapper->getZoneCount(), 2);
}

} // namespace
