#pragma once

#include <cstdint>
#include <string>

#include "Crypto/CipherEngine.h"
#include "Utilities/Binary.h"
#include "Utilities/NonCopyable.h"

namespace TokenLib {

// One credential store as the client sees it. The numeric values of the enumerations are
// stored, compared and passed to device libraries: never renumber them.
class Token : public Utilities::NonCopyable
{
public:
    enum Type : int
    {
        Brix2 = 0,
        Brix3 = 1,
        Pkcs11 = 2,
        Virtual = 3,
        Certificate = 4,
        Pfx = 5,
    };
    enum UserType : int
    {
        SecureChannelUser = 0,
        Administrator = 2,
        User = 3,
    };
    enum Channel : int
    {
        Plain = 0,
        Secure = 1,
    };
    // Numbers other than the named ones go to the device unchanged.
    enum MemoryType : int
    {
        PrivateMemory = 6,
        FreeMemory = 8,
        DeveloperMemory = 9,
        UserMemory = 10,
    };
    // Forwarded unchanged to the devices that know them.
    enum Access : int
    {
    };
    enum KeyType : int
    {
    };
    using Cipher = Crypto::CipherEngine::Cipher;

    ~Token() override;

    virtual Type type() const = 0;
    // The token's identity in the manager: device index, file or folder path, certificate serial.
    virtual std::wstring path() const = 0;
    virtual void changePIN(UserType user, const std::wstring& oldPin, const std::wstring& newPin) = 0;
    virtual void changePUK(UserType user, const std::wstring& oldPuk, const std::wstring& newPuk) = 0;
    virtual void setPIN(UserType user, const std::wstring& adminPinOrPuk, const std::wstring& newPin) = 0;
    virtual void open(Channel channel, UserType user, const Utilities::Binary& key, Cipher cipher) = 0;
    virtual void close() = 0;
    virtual void setName(const std::wstring& name);
    // Leaves retries untouched unless the medium reports a count.
    virtual void getPinRetryLeft(UserType user, std::uint8_t& retries);
    virtual void login(UserType user, const std::wstring& pin) = 0;
    virtual void logout() = 0;
    virtual void readMemory(MemoryType memory, std::uint16_t offset, unsigned char* buffer,
                            std::uint16_t length, const Utilities::Binary& key) = 0;
    virtual void writeMemory(MemoryType memory, std::uint16_t offset, const unsigned char* data,
                             std::uint16_t length, const Utilities::Binary& key) = 0;
    virtual void setKey(Access access, std::uint8_t index, const Utilities::Binary& key, Cipher cipher) = 0;
    virtual void wipeKey(Access access, std::uint8_t index) = 0;
    virtual void encrypt(Cipher cipher, KeyType keyType, std::uint8_t index, const Utilities::Binary& iv,
                         const unsigned char* in, std::uint16_t length, unsigned char* out,
                         std::uint16_t& outLength) = 0;
    virtual void decrypt(Cipher cipher, KeyType keyType, std::uint8_t index, const Utilities::Binary& iv,
                         const unsigned char* in, std::uint16_t length, unsigned char* out,
                         std::uint16_t& outLength) = 0;
    virtual void setAutoLogin(const std::wstring& pin, const Utilities::Binary& key) = 0;
    virtual void resetAutoLogin() = 0;
    virtual bool isAutoLogin() = 0;
    virtual void autoLogin(const Utilities::Binary& key) = 0;
    // Stores the serial given; kinds that read it from the medium ignore the argument.
    virtual void initSerialNumber(const Utilities::Binary& serial);
    virtual void initName() = 0;

    Utilities::Binary serialNumber() const { return mSerialNumber; }
    std::wstring name() const { return mName; }
    void init(const Utilities::Binary& serial);

protected:
    Token() = default;

    Utilities::Binary mSerialNumber;
    std::wstring mName;
};

} // namespace TokenLib
