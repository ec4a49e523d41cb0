#pragma once

#include <string>

#include <Poco/Exception.h>

namespace quilox
{
// Turns the code of an exception into the sentence the user reads: socket error numbers
// first, then the management server's error codes, then the exception's own text.
// Holds a reference: the exception must outlive the translator.
class ErrorMessageTranslator
{
public:
    explicit ErrorMessageTranslator(const Poco::Exception& exception);

    operator std::string() const;
    std::string translateServerErrorMessage() const;

private:
    const Poco::Exception& exception_;
};

// The exception's message, or its display text when the message is empty, as wide text.
std::wstring getErrorMessage(const Poco::Exception& exception);

// The text without control characters, for texts from outside shown on a terminal.
std::string removeControlCharacters(const std::string& text);
} // namespace quilox
