#include <memory>

#include <gtest/gtest.h>

#include "FakeScanner.h"
#include "TokenExceptions.h"

namespace {

using namespace TokenLib;

TEST(TokenExceptions, NamesCodesAndExactCopies)
{
    struct Case
    {
        std::unique_ptr<Poco::Exception> exception;
        const char* name;
        const char* className;
    };
    Case cases[] = {
        {std::make_unique<TokenException>("m", 5), "Token exception", "TokenLib::TokenException"},
        {std::make_unique<TokenNotFoundException>("m", 5), "Token not found", "TokenLib::TokenNotFoundException"},
        {std::make_unique<FileCorruptedException>("m", 5), "File corrupted", "TokenLib::FileCorruptedException"},
        {std::make_unique<UnsupportedFileVersionException>("m", 5), "File version is not supported",
         "TokenLib::UnsupportedFileVersionException"},
        {std::make_unique<TokenClosedException>("m", 5), "Token closed", "TokenLib::TokenClosedException"},
        {std::make_unique<LoginRequiredException>("m", 5), "Login required", "TokenLib::LoginRequiredException"},
        {std::make_unique<MismatchTokenException>("m", 5), "Mismatch token type", "TokenLib::MismatchTokenException"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.exception->name(), c.name);
        std::unique_ptr<Poco::Exception> copy(c.exception->clone());
        EXPECT_STREQ(copy->className(), c.exception->className());
        EXPECT_EQ(copy->code(), 5);
        EXPECT_EQ(copy->message(), "m");
        EXPECT_NE(dynamic_cast<TokenException*>(copy.get()), nullptr);
    }
    EXPECT_EQ(TokenException().code(), 0);
}

TEST(TokenExceptions, RethrowThroughTheBaseKeepsTheType)
{
    const FileCorruptedException original("damaged", 3);
    const TokenException& base = original;
    try {
        base.rethrow();
        FAIL();
    } catch (const FileCorruptedException& e) {
        EXPECT_EQ(e.code(), 3);
        EXPECT_EQ(e.message(), "damaged");
    }
}

TEST(TokenBase, DefaultsStoreWhatTheyAreGiven)
{
    FakeToken token(Token::Pfx, L"p");
    token.init(Utilities::Binary());
    EXPECT_EQ(token.serialNumber().length(), 0u);
    token.init(Utilities::Binary(6, 9));
    EXPECT_EQ(token.serialNumber(), Utilities::Binary(6, 9));
    EXPECT_EQ(token.name(), L"fake p");
    std::uint8_t retries = 42;
    token.getPinRetryLeft(Token::User, retries);
    EXPECT_EQ(retries, 42);
    // The numbers travel to devices and files.
    EXPECT_EQ(static_cast<int>(Token::Virtual), 3);
    EXPECT_EQ(static_cast<int>(Token::Pfx), 5);
    EXPECT_EQ(static_cast<int>(Token::Administrator), 2);
    EXPECT_EQ(static_cast<int>(Token::UserMemory), 10);
}

} // namespace
