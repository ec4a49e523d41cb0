#include "Brix2Token.h"

#include <cstring>
#include <vector>

#include <openssl/crypto.h>
#include <Poco/Exception.h>

#include "Brix2TokenText.h"
#include "BrixCodes.h"
#include "TokenExceptions.h"
#include "Utilities/TextConversions.h"

namespace TokenLib {
namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr std::size_t blockSize = 16;
constexpr std::size_t maxNewPin = 16;
constexpr std::size_t maxName = Brix2::kNameSize - 1;

// The UTF-8 bytes of a PIN, in storage that is wiped when it goes.
Utilities::Binary pinBytes(const std::wstring& pin)
{
    std::string utf8 = Utilities::to_utf8(pin);
    if (utf8.empty() && !pin.empty())
        throw Poco::InvalidArgumentException("the PIN is no valid text");
    Utilities::Binary bytes(reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<unsigned>(utf8.size()));
    OPENSSL_cleanse(utf8.data(), utf8.size());
    return bytes;
}

Utilities::Binary newPinBytes(const std::wstring& pin)
{
    Utilities::Binary bytes = pinBytes(pin);
    if (bytes.length() > maxNewPin)
        throw Poco::InvalidArgumentException("a new PIN takes at most 16 bytes");
    return bytes;
}

void requireKey(const Utilities::Binary& key)
{
    if (key.length() < blockSize)
        throw Poco::InvalidArgumentException("the key is shorter than 16 bytes");
}

// The caller's user-memory key, or nullptr for the device's built-in key.
const unsigned char* userMemoryKey(const Utilities::Binary& key)
{
    if (key.length() == 0)
        return nullptr;
    requireKey(key);
    return key.data();
}

void requireMemory(Token::MemoryType memory)
{
    if (memory != Token::FreeMemory && memory != Token::DeveloperMemory && memory != Token::UserMemory)
        throw Poco::NotImplementedException("no such memory on this token");
}

void requireBuffer(const void* buffer, std::uint16_t length)
{
    if (buffer == nullptr && length != 0)
        throw Poco::InvalidArgumentException("no buffer");
}

} // namespace

Brix2Token::Brix2Token(std::uint8_t index) : Brix2Token(index, Brix2::Brix2Environment{}) {}

Brix2Token::Brix2Token(std::uint8_t index, const Brix2::Brix2Environment& environment)
    : mEnvironment(environment), mIndex(index), mDevice(std::make_unique<Brix>(1, environment))
{
}

Brix2Token::~Brix2Token()
{
    mDevice->CloseDevice();
}

std::string Brix2Token::getErrorMessage(int status)
{
    return Brix2::tokenErrorMessage(status);
}

void Brix2Token::verify(int status)
{
    if (status != 0)
        throw TokenException(getErrorMessage(status), status);
}

Utilities::Binary Brix2Token::serialNumber(Brix& device)
{
    Utilities::Binary serial(6, 0);
    verify(device.GetSerialNumber(serial.data()));
    return serial;
}

void Brix2Token::openAt(Brix& device, std::uint8_t index)
{
    const std::vector<int> numbers = device.GetModuleNumbers();
    verify(index < numbers.size() ? device.OpenDeviceNumber(numbers[index]) : Brix2::kOpenFailed);
}

std::uint8_t Brix2Token::index() const
{
    Lock lock(mMutex);
    return mIndex;
}

void Brix2Token::setIndex(std::uint8_t index)
{
    Lock lock(mMutex);
    mIndex = index;
}

std::wstring Brix2Token::path() const
{
    return std::to_wstring(index());
}

void Brix2Token::open(Channel, UserType, const Utilities::Binary&, Cipher)
{
    Lock lock(mMutex);
    openAt(*mDevice, mIndex);
}

void Brix2Token::close()
{
    Lock lock(mMutex);
    verify(mDevice->CloseDevice());
}

void Brix2Token::login(UserType user, const std::wstring& pin)
{
    if (user != Administrator && user != User)
        throw Poco::InvalidArgumentException("no such user on this token");
    const Utilities::Binary bytes = pinBytes(pin);
    Lock lock(mMutex);
    verify(user == Administrator ? mDevice->MasterLogin(bytes.data(), bytes.length())
                                 : mDevice->UserLogin(bytes.data(), bytes.length()));
}

void Brix2Token::changeOnSecondDevice(bool masterLogin, const std::wstring& loginPin, bool setMasterPin,
                                      const std::wstring& newPin)
{
    const Utilities::Binary fresh = newPinBytes(newPin);
    const Utilities::Binary old = pinBytes(loginPin);
    Brix device(1, mEnvironment);
    openAt(device, index());
    verify(masterLogin ? device.MasterLogin(old.data(), old.length()) : device.UserLogin(old.data(), old.length()));
    verify(setMasterPin ? device.SetMasterPin(fresh.data(), fresh.length())
                        : device.SetUserPin(fresh.data(), fresh.length()));
    verify(device.CloseDevice());
}

void Brix2Token::changePIN(UserType user, const std::wstring& oldPin, const std::wstring& newPin)
{
    if (user != Administrator && user != User)
        throw Poco::InvalidArgumentException("no such user on this token");
    const bool master = user == Administrator;
    changeOnSecondDevice(master, oldPin, master, newPin);
}

void Brix2Token::changePUK(UserType user, const std::wstring& oldPuk, const std::wstring& newPuk)
{
    if (user != User)
        throw Poco::InvalidArgumentException("only the user's unblock PIN can be changed");
    changePIN(Administrator, oldPuk, newPuk);
}

void Brix2Token::setPIN(UserType user, const std::wstring& masterPin, const std::wstring& newPin)
{
    if (user != User)
        throw Poco::InvalidArgumentException("only the user PIN can be set");
    changeOnSecondDevice(true, masterPin, false, newPin);
}

void Brix2Token::setName(const std::wstring& name)
{
    const std::string utf8 = Utilities::to_utf8(name);
    if (utf8.empty() && !name.empty())
        throw Poco::InvalidArgumentException("the name is no valid text");
    if (utf8.size() > maxName || utf8.find('\0') != std::string::npos)
        throw Poco::InvalidArgumentException("a token name takes at most 31 bytes");
    Lock lock(mMutex);
    verify(mDevice->SetModuleName(utf8.c_str()));
    Token::setName(name);
}

void Brix2Token::initName()
{
    char buffer[Brix2::kNameSize] = {};
    Lock lock(mMutex);
    verify(mDevice->GetModuleName(buffer, sizeof buffer));
    // At most 31 bytes, also when the device's 32 hold no zero.
    mName = Utilities::from_utf8(std::string(buffer, ::strnlen(buffer, maxName)));
}

void Brix2Token::readMemory(MemoryType memory, std::uint16_t offset, unsigned char* buffer, std::uint16_t length,
                            const Utilities::Binary& key)
{
    requireMemory(memory);
    const unsigned char* userKey = memory == UserMemory ? userMemoryKey(key) : nullptr;
    requireBuffer(buffer, length);
    Lock lock(mMutex);
    switch (memory) {
    case FreeMemory: verify(mDevice->ReadFreeMemory(offset, length, buffer)); break;
    case DeveloperMemory: verify(mDevice->ReadDeveloperMemory(offset, length, buffer)); break;
    default:
        verify(userKey ? mDevice->ReadUserMemory(offset, length, userKey, buffer)
                       : mDevice->ReadUserMemory(offset, length, buffer));
    }
}

void Brix2Token::writeMemory(MemoryType memory, std::uint16_t offset, const unsigned char* data,
                             std::uint16_t length, const Utilities::Binary& key)
{
    requireMemory(memory);
    const unsigned char* userKey = memory == UserMemory ? userMemoryKey(key) : nullptr;
    requireBuffer(data, length);
    Lock lock(mMutex);
    switch (memory) {
    case FreeMemory: verify(mDevice->WriteFreeMemory(offset, length, data)); break;
    case DeveloperMemory: verify(mDevice->WriteDeveloperMemory(offset, length, data)); break;
    default:
        verify(userKey ? mDevice->WriteUserMemory(offset, length, userKey, data)
                       : mDevice->WriteUserMemory(offset, length, data));
    }
}

void Brix2Token::setKey(Access, std::uint8_t index, const Utilities::Binary& key, Cipher)
{
    requireKey(key);
    Lock lock(mMutex);
    verify(mDevice->SetKV(index, key.data()));
}

void Brix2Token::wipeKey(Access access, std::uint8_t index)
{
    setKey(access, index, Utilities::Binary(blockSize, 0), Crypto::CipherEngine::Null);
}

void Brix2Token::crypt(bool encrypting, Cipher cipher, std::uint8_t index, const unsigned char* in,
                       std::uint16_t length, unsigned char* out, std::uint16_t& outLength)
{
    if (cipher != Crypto::CipherEngine::Aes128Ecb)
        throw Poco::InvalidArgumentException("this token ciphers with AES-128-ECB only");
    if (length != blockSize)
        throw Poco::InvalidArgumentException("this token ciphers one 16-byte block at a time");
    if (in == nullptr || out == nullptr)
        throw Poco::InvalidArgumentException("no buffer");
    unsigned char result[blockSize];
    {
        Lock lock(mMutex);
        const int status = encrypting ? mDevice->EncByKV(index, in, result) : mDevice->DecByKV(index, in, result);
        if (status != 0)
            OPENSSL_cleanse(result, sizeof result);
        verify(status);
    }
    // The output may be the input.
    std::memcpy(out, result, sizeof result);
    OPENSSL_cleanse(result, sizeof result);
    outLength = blockSize;
}

void Brix2Token::encrypt(Cipher cipher, KeyType, std::uint8_t index, const Utilities::Binary&,
                         const unsigned char* in, std::uint16_t length, unsigned char* out, std::uint16_t& outLength)
{
    crypt(true, cipher, index, in, length, out, outLength);
}

void Brix2Token::decrypt(Cipher cipher, KeyType, std::uint8_t index, const Utilities::Binary&,
                         const unsigned char* in, std::uint16_t length, unsigned char* out, std::uint16_t& outLength)
{
    crypt(false, cipher, index, in, length, out, outLength);
}

void Brix2Token::setAutoLogin(const std::wstring& pin, const Utilities::Binary& key)
{
    requireKey(key);
    const Utilities::Binary bytes = pinBytes(pin);
    if (bytes.length() > Brix2::kMaxAutoLoginPin)
        throw Poco::InvalidArgumentException("an auto-login PIN takes at most 16 bytes");
    Lock lock(mMutex);
    verify(mDevice->SetAutoLogin(bytes.data(), bytes.length(), key.data()));
}

void Brix2Token::resetAutoLogin()
{
    Lock lock(mMutex);
    verify(mDevice->ResetAutoLogin());
}

bool Brix2Token::isAutoLogin()
{
    Lock lock(mMutex);
    return mDevice->GetAutoLoginStatus() == 0;
}

void Brix2Token::autoLogin(const Utilities::Binary& key)
{
    requireKey(key);
    Lock lock(mMutex);
    verify(mDevice->AutoLogin(key.data()));
}

} // namespace TokenLib
