#include "Brix3Token.h"

#include <array>
#include <limits>

#include <openssl/crypto.h>

#include <Poco/Exception.h>

#include "Crypto/CipherEngine.h"
#include "TokenExceptions.h"
#include "Utilities/TextConversions.h"
#include "status/Brix3ErrorText.h"

namespace TokenLib {
namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr std::size_t serialBytes = 8;
constexpr std::size_t maxNameBytes = 16;
constexpr std::size_t maxPinBytes = 32;

// The auto-login record: flag, ciphertext length, the PIN under AES-128-CBC.
constexpr Token::MemoryType autoLoginMemory{4};
constexpr std::uint16_t autoLoginOffset = 204;
constexpr std::uint16_t autoLoginSize = 50;
constexpr std::size_t autoLoginKeyBytes = 16;

constexpr Brix3::Status wrongPinFirst = 0x63C1;
constexpr Brix3::Status wrongPinLast = 0x63C9;
constexpr Brix3::Status pinLocked = 0x6983;

// A PIN or name as UTF-8, wiped when it goes.
class Utf8Text
{
public:
    explicit Utf8Text(const std::wstring& text) : mText(Utilities::to_utf8(text)) {}
    ~Utf8Text() { OPENSSL_cleanse(mText.data(), mText.size()); }
    Utf8Text(const Utf8Text&) = delete;
    Utf8Text& operator=(const Utf8Text&) = delete;

    const std::string& get() const { return mText; }
    const char* c_str() const { return mText.c_str(); }
    std::size_t size() const { return mText.size(); }

private:
    std::string mText;
};

// A PIN the device takes as a C string: not empty, no zero byte, at most `limit` bytes when given.
void requirePin(const Utf8Text& pin, const char* what, std::size_t limit = std::numeric_limits<std::size_t>::max())
{
    if (pin.size() == 0)
        throw Poco::InvalidArgumentException(std::string("empty ") + what);
    if (pin.get().find('\0') != std::string::npos)
        throw Poco::InvalidArgumentException(std::string("zero character in the ") + what);
    if (pin.size() > limit)
        throw Poco::InvalidArgumentException(std::string(what) + " longer than " + std::to_string(limit)
                                             + " UTF-8 bytes");
}

// Numbers the device takes as one byte; larger ones would wrap to another memory, key or level.
std::uint8_t deviceByte(int value, const char* what)
{
    if (value < 0 || value > 0xFF)
        throw Poco::InvalidArgumentException(std::string(what) + " out of range: " + std::to_string(value));
    return static_cast<std::uint8_t>(value);
}

} // namespace

Brix3Token::Brix3Token(std::uint8_t number) : mNumber(number), mDevice(std::make_unique<Brix3::CBrix>()) {}

Brix3Token::~Brix3Token()
{
    mDevice->CloseDevice();
}

std::string Brix3Token::getErrorMessage(Brix3::Status status)
{
    if (status >= wrongPinFirst && status <= wrongPinLast)
        return "The PIN is incorrect (Remaining tries = " + std::to_string(status - 0x63C0) + ").";
    if (status == pinLocked)
        return "The token PIN is locked.";
    return "A token error occurred.";
}

void Brix3Token::verify(Brix3::Status status)
{
    if (status != 0)
        throw TokenException(getErrorMessage(status), status);
}

std::uint8_t Brix3Token::algorithm(Cipher cipher, bool keyless)
{
    switch (cipher) {
    case Crypto::CipherEngine::DesEcb: return 0x10;
    case Crypto::CipherEngine::DesCbc: return 0x14;
    case Crypto::CipherEngine::DesEde3Ecb: return 0x20;
    case Crypto::CipherEngine::DesEde3Cbc: return 0x24;
    case Crypto::CipherEngine::Aes128Ecb: return 0x30;
    case Crypto::CipherEngine::Aes128Cbc: return 0x34;
    case Crypto::CipherEngine::Aes192Ecb: return 0x31;
    case Crypto::CipherEngine::Aes192Cbc: return 0x35;
    case Crypto::CipherEngine::Aes256Ecb: return 0x32;
    case Crypto::CipherEngine::Aes256Cbc: return 0x36;
    case Crypto::CipherEngine::Zelk2FastEcb: return 0x40;
    case Crypto::CipherEngine::Zelk2FastCbc: return 0x44;
    case Crypto::CipherEngine::Zelk128Ecb:
    case Crypto::CipherEngine::Zelk128Cbc:
        if (keyless)
            return 0;
        break;
    default: break;
    }
    throw Poco::InvalidArgumentException("cipher " + std::to_string(static_cast<int>(cipher))
                                         + " is not available on Brix3 tokens");
}

Utilities::Binary Brix3Token::serialNumber(Brix3::CBrix& device)
{
    std::array<unsigned char, serialBytes> serial{};
    verify(device.GetSerialNumber(serial.data(), serial.size()));
    return Utilities::Binary(serial.data(), static_cast<unsigned int>(serial.size()));
}

std::uint8_t Brix3Token::number() const
{
    Lock lock(mMutex);
    return mNumber;
}

void Brix3Token::setNumber(std::uint8_t number)
{
    Lock lock(mMutex);
    mNumber = number;
}

std::wstring Brix3Token::path() const
{
    return std::to_wstring(number());
}

Brix3::CBrix3Crypto& Brix3Token::crypto()
{
    verify(mDevice->status());
    return *mDevice->Crypto();
}

void Brix3Token::open(Channel channel, UserType user, const Utilities::Binary& key, Cipher cipher)
{
    const bool keyless = key.length() == 0;
    const std::uint8_t code = algorithm(cipher, keyless);
    Lock lock(mMutex);
    verify(mDevice->OpenDevice(mNumber, deviceByte(channel, "channel"), deviceByte(user, "user type"),
                               keyless ? nullptr : key.data(), key.length(), code));
}

void Brix3Token::close()
{
    Lock lock(mMutex);
    verify(mDevice->CloseDevice());
}

void Brix3Token::login(UserType user, const std::wstring& pin)
{
    const Utf8Text utf8(pin);
    requirePin(utf8, "PIN");
    Lock lock(mMutex);
    verify(mDevice->LogIn(deviceByte(user, "user type"), utf8.c_str()));
}

void Brix3Token::logout()
{
    Lock lock(mMutex);
    verify(mDevice->LogOut());
}

void Brix3Token::getPinRetryLeft(UserType user, std::uint8_t& retries)
{
    Lock lock(mMutex);
    std::uint32_t left = 0;
    verify(mDevice->GetPINRetryLeft(deviceByte(user, "user type"), &left));
    retries = static_cast<std::uint8_t>(std::min<std::uint32_t>(left, 0xFF));
}

void Brix3Token::changeOnSecondDevice(PinChange change, UserType user, const std::wstring& oldPin,
                                      const std::wstring& newPin)
{
    const Utf8Text oldUtf8(oldPin);
    const Utf8Text newUtf8(newPin);
    requirePin(oldUtf8, change == PinChange::Pin ? "PIN" : "unblock PIN");
    requirePin(newUtf8, change == PinChange::UnblockPin ? "new unblock PIN" : "new PIN", maxPinBytes);
    const std::uint8_t level = deviceByte(user, "user type");
    Brix3::CBrix device;
    verify(device.status());
    verify(device.OpenDevice(number(), 0, 3, nullptr, 0, 0));
    Brix3::Status status = 0;
    switch (change) {
    case PinChange::Pin: status = device.ChangePIN(level, oldUtf8.c_str(), newUtf8.c_str()); break;
    case PinChange::UnblockPin: status = device.ChangeUnblockPIN(level, oldUtf8.c_str(), newUtf8.c_str()); break;
    case PinChange::ResetRetryCounter:
        status = device.ResetRetryCounter(level, oldUtf8.c_str(), newUtf8.c_str());
        break;
    }
    if (status != 0) {
        device.CloseDevice();
        verify(status);
    }
    verify(device.CloseDevice());
}

void Brix3Token::changePIN(UserType user, const std::wstring& oldPin, const std::wstring& newPin)
{
    changeOnSecondDevice(PinChange::Pin, user, oldPin, newPin);
}

void Brix3Token::changePUK(UserType user, const std::wstring& oldPuk, const std::wstring& newPuk)
{
    changeOnSecondDevice(PinChange::UnblockPin, user, oldPuk, newPuk);
}

void Brix3Token::setPIN(UserType user, const std::wstring& unblockPin, const std::wstring& newPin)
{
    changeOnSecondDevice(PinChange::ResetRetryCounter, user, unblockPin, newPin);
}

void Brix3Token::setName(const std::wstring& name)
{
    const std::string utf8 = Utilities::to_utf8(name);
    if (utf8.size() > maxNameBytes)
        throw Poco::InvalidArgumentException("token name longer than 16 UTF-8 bytes");
    Lock lock(mMutex);
    verify(mDevice->SetModuleName(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size()));
    mName = name;
}

void Brix3Token::initName()
{
    Lock lock(mMutex);
    std::array<unsigned char, maxNameBytes + 1> buffer{};
    std::size_t length = maxNameBytes;
    verify(mDevice->GetModuleName(buffer.data(), &length));
    mName = Utilities::from_utf8(std::string(reinterpret_cast<const char*>(buffer.data())));
}

void Brix3Token::readMemory(MemoryType memory, std::uint16_t offset, unsigned char* buffer, std::uint16_t length,
                            const Utilities::Binary&)
{
    const std::uint8_t type = deviceByte(memory, "memory type");
    Lock lock(mMutex);
    verify(mDevice->ReadMemory(type, offset, buffer, length));
}

void Brix3Token::writeMemory(MemoryType memory, std::uint16_t offset, const unsigned char* data, std::uint16_t length,
                             const Utilities::Binary&)
{
    const std::uint8_t type = deviceByte(memory, "memory type");
    Lock lock(mMutex);
    verify(mDevice->WriteMemory(type, offset, data, length));
}

void Brix3Token::setKey(Access access, std::uint8_t index, const Utilities::Binary& key, Cipher)
{
    const std::uint8_t accessType = deviceByte(access, "access type");
    Lock lock(mMutex);
    verify(crypto().SetKey(accessType, index, key.data(), key.length()));
}

void Brix3Token::wipeKey(Access access, std::uint8_t index)
{
    const std::uint8_t accessType = deviceByte(access, "access type");
    Lock lock(mMutex);
    verify(crypto().DeleteKey(accessType, index));
}

void Brix3Token::crypt(bool encrypting, Cipher cipher, KeyType keyType, std::uint8_t index,
                       const Utilities::Binary& iv, const unsigned char* in, std::uint16_t length, unsigned char* out,
                       std::uint16_t& outLength)
{
    const std::uint8_t code = algorithm(cipher);
    const std::uint8_t type = deviceByte(keyType, "key type");
    Lock lock(mMutex);
    outLength = length;
    std::size_t produced = length;
    const unsigned char* ivBytes = iv.length() == 0 ? nullptr : iv.data();
    Brix3::CBrix3Crypto& device = crypto();
    verify(encrypting ? device.Encrypt(type, code, index, ivBytes, iv.length(), in, length, out, &produced)
                      : device.Decrypt(type, code, index, ivBytes, iv.length(), in, length, out, &produced));
    outLength = static_cast<std::uint16_t>(produced);
}

void Brix3Token::encrypt(Cipher cipher, KeyType keyType, std::uint8_t index, const Utilities::Binary& iv,
                         const unsigned char* in, std::uint16_t length, unsigned char* out, std::uint16_t& outLength)
{
    crypt(true, cipher, keyType, index, iv, in, length, out, outLength);
}

void Brix3Token::decrypt(Cipher cipher, KeyType keyType, std::uint8_t index, const Utilities::Binary& iv,
                         const unsigned char* in, std::uint16_t length, unsigned char* out, std::uint16_t& outLength)
{
    crypt(false, cipher, keyType, index, iv, in, length, out, outLength);
}

void Brix3Token::setAutoLogin(const std::wstring& pin, const Utilities::Binary& key)
{
    const Utf8Text utf8(pin);
    requirePin(utf8, "PIN", maxPinBytes);
    if (key.length() < autoLoginKeyBytes)
        throw Poco::InvalidArgumentException("auto-login key shorter than 16 bytes");
    auto engine = Crypto::CipherEngine::create(Crypto::CipherEngine::Aes128Cbc);
    engine->setKey(key.left(autoLoginKeyBytes));
    Utilities::Binary record(autoLoginSize, 0);
    const int length = engine->encrypt(reinterpret_cast<const unsigned char*>(utf8.get().data()),
                                       static_cast<int>(utf8.size()), record.data() + 2,
                                       Utilities::Binary(16, 0));
    record.data()[0] = 1;
    record.data()[1] = static_cast<unsigned char>(length);
    writeMemory(autoLoginMemory, autoLoginOffset, record.data(), autoLoginSize, Utilities::Binary());
}

void Brix3Token::resetAutoLogin()
{
    const Utilities::Binary zeros(autoLoginSize, 0);
    writeMemory(autoLoginMemory, autoLoginOffset, zeros.data(), autoLoginSize, Utilities::Binary());
}

bool Brix3Token::isAutoLogin()
{
    unsigned char flag = 0;
    readMemory(autoLoginMemory, autoLoginOffset, &flag, 1, Utilities::Binary());
    return flag != 0;
}

void Brix3Token::autoLogin(const Utilities::Binary& key)
{
    if (key.length() < autoLoginKeyBytes)
        throw Poco::InvalidArgumentException("auto-login key shorter than 16 bytes");
    Utilities::Binary record(autoLoginSize, 0);
    readMemory(autoLoginMemory, autoLoginOffset, record.data(), autoLoginSize, Utilities::Binary());
    const unsigned length = record.data()[1];
    if (length != 16 && length != 32 && length != 48)
        throw TokenException("The auto-login record of the token is damaged.");
    auto engine = Crypto::CipherEngine::create(Crypto::CipherEngine::Aes128Cbc);
    engine->setKey(key.left(autoLoginKeyBytes));
    Utilities::Binary plain(autoLoginSize, 0);
    int pinLength = 0;
    try {
        pinLength = engine->decrypt(record.data() + 2, static_cast<int>(length), plain.data(),
                                    Utilities::Binary(16, 0));
    } catch (const Poco::Exception&) {
        throw TokenException("The auto-login record does not open with this key.");
    }
    std::string utf8(reinterpret_cast<const char*>(plain.data()), static_cast<std::size_t>(pinLength));
    std::wstring pin = Utilities::from_utf8(utf8);
    const bool usable = !pin.empty() && utf8.find('\0') == std::string::npos;
    OPENSSL_cleanse(utf8.data(), utf8.size());
    if (!usable) {
        OPENSSL_cleanse(pin.data(), pin.size() * sizeof(wchar_t));
        throw TokenException("The auto-login record does not open with this key.");
    }
    try {
        login(User, pin);
    } catch (...) {
        OPENSSL_cleanse(pin.data(), pin.size() * sizeof(wchar_t));
        throw;
    }
    OPENSSL_cleanse(pin.data(), pin.size() * sizeof(wchar_t));
}

} // namespace TokenLib
