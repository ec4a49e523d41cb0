#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "Token.h"
#include "Utilities/FileDescriptor.h"

namespace TokenLib {

// A software token kept in one 65,536-byte file: scrambled header and open memories, key slots
// and user memory under AES-256-CTR with a key derived from the PIN. All virtual tokens of the
// process share one recursive mutex.
class VirtualToken : public Token
{
public:
    explicit VirtualToken(const std::wstring& path);
    ~VirtualToken() override;

    // Makes a new file; refuses an existing path or link. The file is 0600.
    static void create(const std::wstring& path, const Utilities::Binary& serial, const std::wstring& pin);

    Type type() const override { return Virtual; }
    std::wstring path() const override { return mPath; }

    void changePIN(UserType user, const std::wstring& oldPin, const std::wstring& newPin) override;
    void changePUK(UserType, const std::wstring&, const std::wstring&) override {}
    void setPIN(UserType, const std::wstring&, const std::wstring&) override {}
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
    void initSerialNumber(const Utilities::Binary& ignored) override;
    void initName() override;

    bool isOpen() const;
    bool isLoggedIn() const;

private:
    struct Area
    {
        std::size_t offset;
        std::size_t size;
        bool encrypted;
    };

    static Area areaOf(MemoryType memory);
    Area accessibleArea(MemoryType memory, std::uint16_t offset, std::uint16_t length) const;
    void requireOpen() const;
    void requireLogin() const;
    void verifyHeader();
    void readAt(std::size_t offset, unsigned char* buffer, std::size_t length) const;
    void writeAt(std::size_t offset, const unsigned char* data, std::size_t length);
    void readScrambled(std::size_t offset, unsigned char* buffer, std::size_t length) const;
    void writeScrambled(std::size_t offset, const unsigned char* data, std::size_t length);
    void readEncrypted(std::size_t offset, unsigned char* buffer, std::size_t length) const;
    void writeEncrypted(std::size_t offset, const unsigned char* data, std::size_t length);
    Utilities::Binary readSlot(std::uint8_t index) const;
    Utilities::Binary deriveKey(const std::wstring& pin) const;
    void rewriteChecksum();
    void run(bool encrypting, Cipher cipher, std::uint8_t index, const Utilities::Binary& iv,
             const unsigned char* in, std::uint16_t length, unsigned char* out, std::uint16_t& outLength);
    void closeLocked();
    void closeFd();

    std::wstring mPath;
    int mFd = -1;
    std::uint8_t mSeed = 0;
    Utilities::Binary mSessionKey;
    bool mLoggedIn = false;

    static std::recursive_mutex mMutex;
};

} // namespace TokenLib
