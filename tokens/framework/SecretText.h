#pragma once

#include <string>
#include <utility>

#include <openssl/crypto.h>

namespace TokenLib {

// A PIN or password in UTF-8 that is wiped when it goes.
class SecretText
{
public:
    explicit SecretText(std::string text) : mText(std::move(text)) {}
    ~SecretText() { OPENSSL_cleanse(mText.data(), mText.size()); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    const std::string& get() const { return mText; }

private:
    std::string mText;
};

} // namespace TokenLib
