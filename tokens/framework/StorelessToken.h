#pragma once

#include "Token.h"

namespace TokenLib {

// A token with no memories, key slots, ciphers or auto-login (certificate kinds): those
// operations do nothing and leave their outputs untouched; auto-login is never set.
class StorelessToken : public Token
{
public:
    void changePUK(UserType, const std::wstring&, const std::wstring&) override {}
    void setPIN(UserType, const std::wstring&, const std::wstring&) override {}
    void readMemory(MemoryType, std::uint16_t, unsigned char*, std::uint16_t, const Utilities::Binary&) override {}
    void writeMemory(MemoryType, std::uint16_t, const unsigned char*, std::uint16_t,
                     const Utilities::Binary&) override
    {
    }
    void setKey(Access, std::uint8_t, const Utilities::Binary&, Cipher) override {}
    void wipeKey(Access, std::uint8_t) override {}
    void encrypt(Cipher, KeyType, std::uint8_t, const Utilities::Binary&, const unsigned char*, std::uint16_t,
                 unsigned char*, std::uint16_t&) override
    {
    }
    void decrypt(Cipher, KeyType, std::uint8_t, const Utilities::Binary&, const unsigned char*, std::uint16_t,
                 unsigned char*, std::uint16_t&) override
    {
    }
    void setAutoLogin(const std::wstring&, const Utilities::Binary&) override {}
    void resetAutoLogin() override {}
    bool isAutoLogin() override { return false; }
    void autoLogin(const Utilities::Binary&) override {}

protected:
    StorelessToken() = default;
};

} // namespace TokenLib
