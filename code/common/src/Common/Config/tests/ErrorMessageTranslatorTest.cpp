#include <gtest/gtest.h>

#include "Config/ErrorMessageTranslator.h"
#include "Config/Version.h"
#include "Utilities/Exceptions.h"
#include "Utilities/TextConversions.h"

using quilox::ErrorMessageTranslator;

namespace
{
std::string translate(const Poco::Exception& exception)
{
    return ErrorMessageTranslator(exception);
}

TEST(ErrorMessageTranslatorTest, ByCode)
{
    const struct
    {
        int code;
        const char* expected;
    } cases[] = {
        {110, "Something prevents server connection. Please check your \nFirewall/antivirus configurations and other "
              "related network settings."},
        {111, "Authentication service is not ready."},
        {4, "A blocking operation was interrupted by a call to WSACancelBlockingCall."},
        {98, "The socket's local address is already in use and the socket"},
        {-2, "Authoritative Answer Host not found."},
        {-3, "Authoritative Answer Host not found."},
        {-5, "A socket operation was attempted to an unreachable host."},
        {-7, "The specified socket type is not supported in this address family."},
        {256, "Authentication key (or virtual token PIN) is invalid"},
        {263, "Your account has been disabled. Please contact your administrator."},
        {269, "You are not allowed to login from this machine. Please contact your administrator."},
        {323, "You are not allowed to login due to group time set limitation. Please contact your administrator."},
        {513, "Keep-alive timeout"},
        {1281, "Quilox service is not functioning properly. Please reboot the system and try again. If the problem "
               "persists, please reinstall the program."},
        {2049, "Selected zone does not have any server."},
    };
    for (const auto& c : cases)
    {
        // Whatever the class and its message, the code decides.
        EXPECT_EQ(translate(Poco::Exception("server words", c.code)), c.expected) << c.code;
        EXPECT_EQ(translate(quilox::AuthInvalidContent("x", c.code)), c.expected) << c.code;
    }
}

TEST(ErrorMessageTranslatorTest, ServerTableAloneSkipsSocketCodes)
{
    const Poco::Exception socket("abc", 110);
    EXPECT_EQ(ErrorMessageTranslator(socket).translateServerErrorMessage(), "abc");
    const Poco::Exception server("abc", 263);
    EXPECT_EQ(ErrorMessageTranslator(server).translateServerErrorMessage(),
              "Your account has been disabled. Please contact your administrator.");
}

TEST(ErrorMessageTranslatorTest, FallsBackToTheExceptionsOwnText)
{
    const struct
    {
        std::shared_ptr<Poco::Exception> exception;
        const char* expected;
    } cases[] = {
        {std::make_shared<Poco::Exception>("abc", 284), "abc"},
        {std::make_shared<quilox::AuthInvalidContent>(284), ""},
        {std::make_shared<Poco::Exception>("abc", 9999), "abc"},
        {std::make_shared<Poco::Exception>("abc", 291), "abc"},
        {std::make_shared<quilox::AuthInvalidContent>(292), "Received authentication message has invalid content."},
        {std::make_shared<quilox::AuthInvalidContent>("more", 292),
         "Received authentication message has invalid content.: more"},
        {std::make_shared<quilox::ServerNotFoundException>(2049), "Selected zone does not have any server."},
        {std::make_shared<quilox::WriteConfigFileException>(2058), "Cannot write settings in config file."},
        {std::make_shared<Poco::IOException>("disk", 0), "I/O error: disk"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(translate(*c.exception), c.expected) << c.exception->displayText();
    }
}

TEST(ErrorMessageTranslatorTest, ServerTextsLoseControlCharacters)
{
    const std::string hostile = "Access \x1b[2J\x1b]0;owned\x07" "denied\r\nnow\x7f \xc2\x9b" "31m caf\xc3\xa9";
    const std::string clean = "Access [2J]0;owneddeniednow 31m caf\xc3\xa9";
    EXPECT_EQ(translate(Poco::Exception(hostile, 284)), clean);
    EXPECT_EQ(translate(Poco::Exception(hostile, 4242)), clean);
    EXPECT_EQ(translate(quilox::AuthInvalidContent(hostile, 292)),
              "Received authentication message has invalid content.: " + clean);
    EXPECT_EQ(quilox::getErrorMessage(Poco::Exception(hostile, 1)), Utilities::to_tstring(clean));
}

TEST(ErrorMessageTranslatorTest, WideErrorMessage)
{
    EXPECT_EQ(quilox::getErrorMessage(Poco::Exception("abc", 1)), L"abc");
    EXPECT_EQ(quilox::getErrorMessage(quilox::ServerNotFoundException(2049)),
              L"Selected zone does not have any server.");
    EXPECT_EQ(quilox::getErrorMessage(Poco::Exception("", 1)), L"Exception");
}

TEST(VersionTest, Text)
{
    EXPECT_EQ(quilox::Version(7, 2, 0, 1301).toString(), "7.2.0.1301");
    EXPECT_EQ(quilox::Version().toString(), "0.0.0.0");
    EXPECT_EQ(quilox::Version(256 + 9, 255, 0x1FF, 65536 + 12).toString(), "9.255.255.12");
}
} // namespace
