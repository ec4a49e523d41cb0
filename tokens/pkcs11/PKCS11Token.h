#pragma once

#include <cstdint>
#include <string>

#include "Cryptoki.h"
#include "PKCS11TokenPrivate.h"
#include "Token.h"

namespace TokenLib {

// Any token behind a Cryptoki module as a token of this system: name, auto-login record and
// memories as data objects, key slots as secret keys. A token is addressed by its serial
// number; its slot index is only where it was last seen.
class PKCS11Token : public Token
{
public:
    static constexpr std::uint16_t memorySize = 8192;
    static constexpr std::uint16_t blockSize = 128;
    static constexpr std::size_t autoLoginSize = 50;

    static void loadLibrary(const std::wstring& path);
    static void freeLibrary();
    static bool isLibraryLoaded();
    // Rebuilds the slot list; count 0 and CKR_OK while no module is loaded.
    static CK_RV getModuleCount(std::uint8_t& count);
    // The 16 serial characters of the token at a slot index, blanks included.
    static Utilities::Binary serialNumber(std::uint8_t index);
    static void verify(CK_RV code) { PKCS11TokenPrivate::verify(code); }

    explicit PKCS11Token(std::uint8_t index);
    // A token known by its serial (the 16 characters) as well.
    PKCS11Token(std::uint8_t index, const Utilities::Binary& serial);
    ~PKCS11Token() override;

    Type type() const override { return Pkcs11; }
    std::wstring path() const override { return std::to_wstring(mIndex); }
    void setIndex(std::uint8_t index) { mIndex = index; }
    std::uint8_t index() const { return mIndex; }

    void changePIN(UserType user, const std::wstring& oldPin, const std::wstring& newPin) override;
    void changePUK(UserType user, const std::wstring& oldPuk, const std::wstring& newPuk) override;
    void setPIN(UserType user, const std::wstring& soPin, const std::wstring& newPin) override;
    void open(Channel channel, UserType user, const Utilities::Binary& key, Cipher cipher) override;
    void close() override;
    void setName(const std::wstring& name) override;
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
    void initSerialNumber(const Utilities::Binary& serial) override;
    void initName() override;

private:
    // The slot of this token now, found by its serial; TokenNotFoundException when it is gone.
    CK_SLOT_ID slot() const;
    void memoryBlocks(MemoryType memory, std::uint16_t offset, std::uint16_t length, bool write,
                      unsigned char* buffer, const unsigned char* data);
    void crypt(bool encrypting, Cipher cipher, std::uint8_t index, const Utilities::Binary& iv,
               const unsigned char* in, std::uint16_t length, unsigned char* out, std::uint16_t& outLength);
    void readAutoLogin(unsigned char* record);
    // The PIN steps on a second session: log in as loginUser with loginPin, then C_SetPIN or
    // C_InitPIN, log out, and log the token in again if a login was in force.
    void pinChange(CK_USER_TYPE loginUser, const std::string& loginPin, const std::string& oldPin,
                   const std::string& newPin, bool initPin);

    std::uint8_t mIndex;
    UserType mLoggedInAs = User;
    PKCS11TokenPrivate mPrivate;
};

} // namespace TokenLib
