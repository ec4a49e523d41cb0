#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Brix.h"
#include "Brix2Environment.h"
#include "Token.h"

namespace TokenLib {

// A first-generation USB token. Each operation checks its arguments, makes one or two device
// calls and turns a non-zero device status into TokenException (the status is the code).
// The index is the module's position among the attached modules, in ascending hidraw order.
class Brix2Token : public Token
{
public:
    explicit Brix2Token(std::uint8_t index);
    Brix2Token(std::uint8_t index, const Brix2::Brix2Environment& environment);
    ~Brix2Token() override;

    static std::string getErrorMessage(int status);
    // 0 passes; anything else throws TokenException with the status's text and the status as code.
    static void verify(int status);
    // The 6-byte serial number of the module open on device.
    static Utilities::Binary serialNumber(Brix& device);
    // Opens device on the module at this position.
    static void openAt(Brix& device, std::uint8_t index);
    using Token::serialNumber;

    std::uint8_t index() const;
    // The module moved to another position.
    void setIndex(std::uint8_t index);

    Type type() const override { return Brix2; }
    std::wstring path() const override;
    void changePIN(UserType user, const std::wstring& oldPin, const std::wstring& newPin) override;
    void changePUK(UserType user, const std::wstring& oldPuk, const std::wstring& newPuk) override;
    void setPIN(UserType user, const std::wstring& masterPin, const std::wstring& newPin) override;
    void open(Channel channel, UserType user, const Utilities::Binary& key, Cipher cipher) override;
    void close() override;
    void setName(const std::wstring& name) override;
    void login(UserType user, const std::wstring& pin) override;
    void logout() override {}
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
    // Logs in on a short-lived device object and sets the new PIN there.
    void changeOnSecondDevice(bool masterLogin, const std::wstring& loginPin, bool setMasterPin,
                              const std::wstring& newPin);
    void crypt(bool encrypting, Cipher cipher, std::uint8_t index, const unsigned char* in, std::uint16_t length,
               unsigned char* out, std::uint16_t& outLength);

    Brix2::Brix2Environment mEnvironment;
    std::uint8_t mIndex;
    std::unique_ptr<Brix> mDevice;
    mutable std::recursive_mutex mMutex;
};

} // namespace TokenLib
