#include "Config/ErrorMessageTranslator.h"

#include <netdb.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "Config/ServerErrorTable.h"
#include "Config/SocketErrorTable.h"
#include "Utilities/TextConversions.h"

namespace quilox
{
namespace
{
#define QUILOX_CHECK_SOCKET_CODE(code, macro, text) static_assert((code) == (macro), #macro " is not " #code);
QUILOX_SOCKET_ERRORS(QUILOX_CHECK_SOCKET_CODE)
#undef QUILOX_CHECK_SOCKET_CODE

const int kServerOwnTextCode = 284;

const char* socketErrorText(int code)
{
    switch (code)
    {
#define QUILOX_SOCKET_CASE(code, macro, text)                                                                          \
    case (code):                                                                                                       \
        return text;
        QUILOX_SOCKET_ERRORS(QUILOX_SOCKET_CASE)
#undef QUILOX_SOCKET_CASE
    default:
        return nullptr;
    }
}

const char* serverErrorText(int code)
{
    switch (code)
    {
#define QUILOX_SERVER_CASE(code, text)                                                                                 \
    case (code):                                                                                                       \
        return text;
        QUILOX_SERVER_ERRORS(QUILOX_SERVER_CASE)
#undef QUILOX_SERVER_CASE
    default:
        return nullptr;
    }
}

// The exception's display text with its message (which may come from the server) cleaned.
std::string displayText(const Poco::Exception& exception)
{
    const std::string message = removeControlCharacters(exception.message());
    return message.empty() ? exception.name() : std::string(exception.name()) + ": " + message;
}
} // namespace

std::string removeControlCharacters(const std::string& text)
{
    std::string clean;
    clean.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
        {
            continue;
        }
        // C1 controls written in UTF-8: C2 80 to C2 9F.
        if (byte == 0xC2 && i + 1 < text.size())
        {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
            {
                ++i;
                continue;
            }
        }
        clean += text[i];
    }
    return clean;
}

ErrorMessageTranslator::ErrorMessageTranslator(const Poco::Exception& exception) : exception_(exception)
{
}

ErrorMessageTranslator::operator std::string() const
{
    if (const char* text = socketErrorText(exception_.code()))
    {
        return text;
    }
    return translateServerErrorMessage();
}

std::string ErrorMessageTranslator::translateServerErrorMessage() const
{
    const int code = exception_.code();
    if (code == kServerOwnTextCode)
    {
        return removeControlCharacters(exception_.message());
    }
    if (const char* text = serverErrorText(code))
    {
        return text;
    }
    std::string name = exception_.name();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name.find("EXCEPTION") != std::string::npos ? removeControlCharacters(exception_.message())
                                                        : displayText(exception_);
}

std::wstring getErrorMessage(const Poco::Exception& exception)
{
    const std::string message = removeControlCharacters(exception.message());
    return Utilities::to_tstring(message.empty() ? displayText(exception) : message);
}
} // namespace quilox
