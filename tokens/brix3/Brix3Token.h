#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Token.h"
#include "device/CBrix.h"

namespace TokenLib {

// A second-generation USB token. User types, memory numbers, access classes and key types go
// to the device unchanged; cipher numbers become the device's algorithm codes; a non-zero
// device status becomes TokenException (the status is the code).
class Brix3Token : public Token
{
public:
    explicit Brix3Token(std::uint8_t number);
    ~Brix3Token() override;

    static std::string getErrorMessage(Brix3::Status status);
    // 0 passes; anything else throws TokenException with the status's text and the status as code.
    static void verify(Brix3::Status status);
    // The device's algorithm code of a cipher number. Zelk128 (16, 17) is no device algorithm:
    // it passes only where no key is used (code 0). Others give Poco::InvalidArgumentException.
    static std::uint8_t algorithm(Cipher cipher, bool keyless = false);
    // The 8-byte serial number of the module open on device.
    static Utilities::Binary serialNumber(Brix3::CBrix& device);
    using Token::serialNumber;

    std::uint8_t number() const;
    // The module is now known under another number.
    void setNumber(std::uint8_t number);

    Type type() const override { return Brix3; }
    std::wstring path() const override;
    void changePIN(UserType user, const std::wstring& oldPin, const std::wstring& newPin) override;
    void changePUK(UserType user, const std::wstring& oldPuk, const std::wstring& newPuk) override;
    void setPIN(UserType user, const std::wstring& unblockPin, const std::wstring& newPin) override;
    void open(Channel channel, UserType user, const Utilities::Binary& key, Cipher cipher) override;
    void close() override;
    void setName(const std::wstring& name) override;
    void getPinRetryLeft(UserType user, std::uint8_t& retries) override;
    void login(UserType user, const std::wstring& pin) override;
    void logout() override;
    void readMemory(MemoryType memory, std::uint16_t offset, unsigned char* buffer, std::uint16_t length,
                    const Utilities::Binary& key) override;
    void writeMemory(MemoryType memory, std::uint16_t offset, const unsigned char* data, std::uint16_t length,
                     const Utilities::Binary& key) override;
    void setKey(Access access, std::uint8_t index, const Utilities::Binary& key, Cipher cipher) override;
    void wipeKey(Access access, std::uint8_t index) override;
    void encrypt(Cipher cipher, KeyType keyType, std::uint8_t index, const Utilities::Binary& iv,
                 const unsigned char* in, std::uint16_t length, unsigned char* out,
                 std::uint16_t& outLength) override;
    void decrypt(Cipher cipher, KeyType keyType, std::uint8_t index, const Utilities::Binary& iv,
                 const unsigned char* in, std::uint16_t length, unsigned char* out,
                 std::uint16_t& outLength) override;
    void setAutoLogin(const std::wstring& pin, const Utilities::Binary& key) override;
    void resetAutoLogin() override;
    bool isAutoLogin() override;
    void autoLogin(const Utilities::Binary& key) override;
    void initName() override;

private:
    enum class PinChange
    {
        Pin,
        UnblockPin,
        ResetRetryCounter,
    };
    // Opens a short-lived device object on the plain channel as user type 3 and changes there.
    void changeOnSecondDevice(PinChange change, UserType user, const std::wstring& oldPin,
                              const std::wstring& newPin);
    void crypt(bool encrypting, Cipher cipher, KeyType keyType, std::uint8_t index, const Utilities::Binary& iv,
               const unsigned char* in, std::uint16_t length, unsigned char* out, std::uint16_t& outLength);
    Brix3::CBrix3Crypto& crypto();

    std::uint8_t mNumber;
    std::unique_ptr<Brix3::CBrix> mDevice;
    mutable std::recursive_mutex mMutex;
};

} // namespace TokenLib
