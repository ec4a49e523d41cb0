#include "PKCS11Token.h"

#include <array>
#include <cstring>

#include <Poco/Exception.h>
#include <openssl/crypto.h>

#include "Pkcs11Module.h"
#include "Pkcs11Wrapper.h"
#include "SecretText.h"
#include "TokenExceptions.h"
#include "Utilities/TextConversions.h"

namespace TokenLib {
namespace {

constexpr std::size_t maxPinBytes = 32;
constexpr std::size_t maxNameBytes = 31;
constexpr std::size_t maxAutoLoginCiphertext = 48;

CK_USER_TYPE cryptokiUser(Token::UserType user)
{
    if (user == Token::User)
        return CKU_USER;
    if (user == Token::Administrator)
        return CKU_SO;
    throw Poco::InvalidArgumentException("user type " + std::to_string(static_cast<int>(user)) +
                                         " cannot log in to a PKCS#11 token");
}

CK_UTF8CHAR_PTR pinBytes(const std::string& pin)
{
    return reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(pin.data()));
}

std::string blockLabel(Token::MemoryType memory, unsigned offset)
{
    return (memory == Token::PrivateMemory ? "P_" : "F_") + std::to_string(offset);
}

// A second read/write session, closed when it goes.
class TemporarySession
{
public:
    explicit TemporarySession(CK_SLOT_ID slot)
    {
        PKCS11TokenPrivate::verify(Pkcs11Module::instance().functions().C_OpenSession(
            slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &mHandle));
    }
    ~TemporarySession()
    {
        if (Pkcs11Module::instance().loaded())
            Pkcs11Module::instance().functions().C_CloseSession(mHandle);
    }
    TemporarySession(const TemporarySession&) = delete;
    TemporarySession& operator=(const TemporarySession&) = delete;
    CK_SESSION_HANDLE handle() const { return mHandle; }

private:
    CK_SESSION_HANDLE mHandle = 0;
};

} // namespace

void PKCS11Token::loadLibrary(const std::wstring& path)
{
    freeLibrary();
    verify(Pkcs11Module::instance().load(Utilities::to_utf8(path)));
}

void PKCS11Token::freeLibrary() { Pkcs11Module::instance().free(); }

bool PKCS11Token::isLibraryLoaded() { return Pkcs11Module::instance().loaded(); }

CK_RV PKCS11Token::getModuleCount(std::uint8_t& count)
{
    count = 0;
    if (!Pkcs11Wrapper::instance().isDllLoaded() || !isLibraryLoaded())
        return CKR_OK;
    unsigned slots = 0;
    const CK_RV rv = Pkcs11Module::instance().refreshSlots(slots);
    count = static_cast<std::uint8_t>(slots);
    return rv;
}

Utilities::Binary PKCS11Token::serialNumber(std::uint8_t index)
{
    const auto& slots = Pkcs11Module::instance().slots();
    if (index >= slots.size())
        throw TokenNotFoundException("No PKCS#11 token at slot index " + std::to_string(index));
    const std::string serial = Pkcs11Module::instance().tokenSerial(slots[index]);
    return Utilities::Binary(reinterpret_cast<const unsigned char*>(serial.data()),
                             static_cast<unsigned>(serial.size()));
}

PKCS11Token::PKCS11Token(std::uint8_t index) : mIndex(index) {}

PKCS11Token::PKCS11Token(std::uint8_t index, const Utilities::Binary& serial) : mIndex(index)
{
    mSerialNumber = serial;
}

PKCS11Token::~PKCS11Token()
{
    if (mPrivate.session == 0 || !isLibraryLoaded())
        return;
    try {
        close();
    } catch (...) {
    }
}

CK_SLOT_ID PKCS11Token::slot() const
{
    const auto& slots = Pkcs11Module::instance().slots();
    if (mSerialNumber.length() == 0) {
        if (mIndex >= slots.size())
            throw TokenNotFoundException("No PKCS#11 token at slot index " + std::to_string(mIndex));
        return slots[mIndex];
    }
    const std::string wanted(reinterpret_cast<const char*>(mSerialNumber.data()), mSerialNumber.length());
    // Where it was last seen first, then every other slot.
    if (mIndex < slots.size()) {
        try {
            if (Pkcs11Module::instance().tokenSerial(slots[mIndex]) == wanted)
                return slots[mIndex];
        } catch (const TokenException&) {
        }
    }
    for (CK_SLOT_ID candidate : slots) {
        try {
            if (Pkcs11Module::instance().tokenSerial(candidate) == wanted)
                return candidate;
        } catch (const TokenException&) {
        }
    }
    throw TokenNotFoundException("The PKCS#11 token is no longer present");
}

void PKCS11Token::open(Channel, UserType, const Utilities::Binary&, Cipher)
{
    CK_SESSION_HANDLE session = 0;
    verify(Pkcs11Module::instance().functions().C_OpenSession(slot(), CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr,
                                                              nullptr, &session));
    mPrivate.session = session;
}

void PKCS11Token::close()
{
    try {
        logout();
    } catch (const TokenException& error) {
        if (error.code() != static_cast<int>(CKR_USER_NOT_LOGGED_IN))
            throw;
    }
    const CK_SESSION_HANDLE session = mPrivate.session;
    mPrivate.session = 0;
    verify(Pkcs11Module::instance().functions().C_CloseSession(session));
}

void PKCS11Token::login(UserType user, const std::wstring& pin)
{
    const CK_USER_TYPE cryptoki = cryptokiUser(user);
    const SecretText text(Utilities::to_utf8(pin));
    CK_RV rv = Pkcs11Module::instance().functions().C_Login(mPrivate.session, cryptoki, pinBytes(text.get()),
                                                            text.get().size());
    if (rv == CKR_USER_ALREADY_LOGGED_IN)
        rv = CKR_OK;
    if (rv == CKR_OK)
        mLoggedInAs = user;
    verify(rv);
}

void PKCS11Token::logout() { verify(Pkcs11Module::instance().functions().C_Logout(mPrivate.session)); }

void PKCS11Token::pinChange(CK_USER_TYPE loginUser, const std::string& loginPin, const std::string& oldPin,
                            const std::string& newPin, bool initPin)
{
    CK_FUNCTION_LIST& p11 = Pkcs11Module::instance().functions();
    const TemporarySession temporary(slot());
    // Which login was in force on the token: this one (0x100) or the other user's (0x104).
    bool sameInForce = false;
    bool otherInForce = false;
    CK_RV rv = p11.C_Login(temporary.handle(), loginUser, pinBytes(loginPin), loginPin.size());
    if (rv == CKR_USER_ALREADY_LOGGED_IN) {
        sameInForce = true;
        rv = CKR_OK;
    } else if (rv == CKR_USER_ANOTHER_ALREADY_LOGGED_IN) {
        otherInForce = true;
        p11.C_Logout(temporary.handle());
        rv = p11.C_Login(temporary.handle(), loginUser, pinBytes(loginPin), loginPin.size());
    }
    verify(rv);
    if (initPin)
        rv = p11.C_InitPIN(temporary.handle(), pinBytes(newPin), newPin.size());
    else
        rv = p11.C_SetPIN(temporary.handle(), pinBytes(oldPin), oldPin.size(), pinBytes(newPin), newPin.size());
    const CK_RV out = p11.C_Logout(temporary.handle());
    verify(rv);
    verify(out);
    // The login in force again, where its PIN is known: the changed PIN itself, the user's
    // new PIN after the officer set it, or the officer's own PIN. The other user's login
    // during a change of the officer's PIN cannot be restored: the token stays logged out.
    const std::string* again = nullptr;
    CK_USER_TYPE user = loginUser;
    if (sameInForce)
        again = initPin ? &loginPin : &newPin;
    else if (otherInForce && initPin) {
        user = CKU_USER;
        again = &newPin;
    }
    if (again == nullptr)
        return;
    rv = p11.C_Login(mPrivate.session, user, pinBytes(*again), again->size());
    if (rv != CKR_USER_ALREADY_LOGGED_IN)
        verify(rv);
    mLoggedInAs = user == CKU_SO ? Administrator : User;
}

void PKCS11Token::changePIN(UserType user, const std::wstring& oldPin, const std::wstring& newPin)
{
    const CK_USER_TYPE cryptoki = cryptokiUser(user);
    const SecretText oldText(Utilities::to_utf8(oldPin));
    const SecretText newText(Utilities::to_utf8(newPin));
    if (newText.get().size() > maxPinBytes)
        throw Poco::InvalidArgumentException("The new PIN is longer than 32 bytes");
    pinChange(cryptoki, oldText.get(), oldText.get(), newText.get(), false);
}

void PKCS11Token::changePUK(UserType user, const std::wstring& oldPuk, const std::wstring& newPuk)
{
    if (user != User)
        throw Poco::InvalidArgumentException("the PUK is changed for the user type only");
    changePIN(Administrator, oldPuk, newPuk);
}

void PKCS11Token::setPIN(UserType user, const std::wstring& soPin, const std::wstring& newPin)
{
    if (user != User)
        throw Poco::InvalidArgumentException("only the user PIN can be set");
    const SecretText soText(Utilities::to_utf8(soPin));
    const SecretText newText(Utilities::to_utf8(newPin));
    if (newText.get().size() > maxPinBytes)
        throw Poco::InvalidArgumentException("The new PIN is longer than 32 bytes");
    pinChange(CKU_SO, soText.get(), std::string(), newText.get(), true);
}

void PKCS11Token::setName(const std::wstring& name)
{
    const std::string text = Utilities::to_utf8(name);
    if (text.size() > maxNameBytes)
        throw Poco::InvalidArgumentException("The token name is longer than 31 bytes");
    mPrivate.writeDataObject("NAME", reinterpret_cast<const unsigned char*>(text.data()), text.size(), false);
    mName = name;
}

void PKCS11Token::initName()
{
    std::array<unsigned char, 33> buffer{};
    if (!mPrivate.readDataObject("NAME", buffer.data(), 32)) {
        mName.clear();
        return;
    }
    mName = Utilities::from_utf8(std::string(reinterpret_cast<const char*>(buffer.data())));
}

void PKCS11Token::initSerialNumber(const Utilities::Binary& serial)
{
    if (serial.length() > 0)
        mSerialNumber = serial;
}

void PKCS11Token::memoryBlocks(MemoryType memory, std::uint16_t offset, std::uint16_t length, bool write,
                               unsigned char* buffer, const unsigned char* data)
{
    if (memory != PrivateMemory && memory != FreeMemory)
        throw Poco::InvalidArgumentException("memory type " + std::to_string(static_cast<int>(memory)) +
                                             " is not on PKCS#11 tokens");
    if (length == 0)
        return;
    if (std::size_t(offset) + length > memorySize)
        throw Poco::InvalidArgumentException("The memory range ends past 8192 bytes");
    const unsigned first = offset / blockSize;
    const unsigned last = (unsigned(offset) + length - 1) / blockSize;
    std::size_t done = 0;
    for (unsigned block = first; block <= last; ++block) {
        std::array<unsigned char, blockSize> bytes{};
        const std::string label = blockLabel(memory, block * blockSize);
        CK_OBJECT_HANDLE handle = 0;
        const bool exists = mPrivate.findObject(CKO_DATA, label, handle);
        if (exists)
            mPrivate.fetchData(handle, bytes.data(), bytes.size());
        const std::size_t from = block == first ? offset % blockSize : 0;
        const std::size_t count = std::min<std::size_t>(blockSize - from, length - done);
        if (write) {
            std::memcpy(bytes.data() + from, data + done, count);
            if (exists)
                mPrivate.updateDataObject(handle, label, bytes.data(), bytes.size(), memory == PrivateMemory);
            else
                mPrivate.createDataObject(label, bytes.data(), bytes.size(), memory == PrivateMemory);
        } else {
            std::memcpy(buffer + done, bytes.data() + from, count);
        }
        OPENSSL_cleanse(bytes.data(), bytes.size());
        done += count;
    }
}

void PKCS11Token::readMemory(MemoryType memory, std::uint16_t offset, unsigned char* buffer, std::uint16_t length,
                             const Utilities::Binary&)
{
    memoryBlocks(memory, offset, length, false, buffer, nullptr);
}

void PKCS11Token::writeMemory(MemoryType memory, std::uint16_t offset, const unsigned char* data,
                              std::uint16_t length, const Utilities::Binary&)
{
    memoryBlocks(memory, offset, length, true, nullptr, data);
}

void PKCS11Token::setKey(Access, std::uint8_t index, const Utilities::Binary& key, Cipher cipher)
{
    mPrivate.writeKeyObject("K_" + std::to_string(index), cipher, key.data(), key.length());
}

void PKCS11Token::wipeKey(Access, std::uint8_t index)
{
    CK_OBJECT_HANDLE handle = 0;
    if (mPrivate.findObject(CKO_SECRET_KEY, "K_" + std::to_string(index), handle))
        mPrivate.destroyObject(handle);
}

void PKCS11Token::crypt(bool encrypting, Cipher cipher, std::uint8_t index, const Utilities::Binary& iv,
                        const unsigned char* in, std::uint16_t length, unsigned char* out, std::uint16_t& outLength)
{
    CK_MECHANISM_TYPE type = PKCS11TokenPrivate::mechanism(cipher);
    CK_OBJECT_HANDLE key = 0;
    if (!mPrivate.findObject(CKO_SECRET_KEY, "K_" + std::to_string(index), key))
        throw Poco::NotFoundException("No key in slot " + std::to_string(index) + " of the PKCS#11 token");
    const bool chained = type == CKM_DES_CBC || type == CKM_DES3_CBC || type == CKM_AES_CBC;
    CK_MECHANISM mechanism{type, chained ? const_cast<unsigned char*>(iv.data()) : nullptr,
                           chained ? iv.length() : 0};
    CK_FUNCTION_LIST& p11 = Pkcs11Module::instance().functions();
    const CK_SESSION_HANDLE session = mPrivate.session;
    CK_ULONG part = outLength;
    CK_BYTE_PTR input = const_cast<CK_BYTE_PTR>(in);
    if (encrypting) {
        verify(p11.C_EncryptInit(session, &mechanism, key));
        verify(p11.C_EncryptUpdate(session, input, length, out, &part));
    } else {
        verify(p11.C_DecryptInit(session, &mechanism, key));
        verify(p11.C_DecryptUpdate(session, input, length, out, &part));
    }
    CK_ULONG rest = outLength - part;
    if (encrypting)
        verify(p11.C_EncryptFinal(session, out + part, &rest));
    else
        verify(p11.C_DecryptFinal(session, out + part, &rest));
    outLength = static_cast<std::uint16_t>(part + rest);
}

void PKCS11Token::encrypt(Cipher cipher, KeyType, std::uint8_t index, const Utilities::Binary& iv,
                          const unsigned char* in, std::uint16_t length, unsigned char* out, std::uint16_t& outLength)
{
    crypt(true, cipher, index, iv, in, length, out, outLength);
}

void PKCS11Token::decrypt(Cipher cipher, KeyType, std::uint8_t index, const Utilities::Binary& iv,
                          const unsigned char* in, std::uint16_t length, unsigned char* out, std::uint16_t& outLength)
{
    crypt(false, cipher, index, iv, in, length, out, outLength);
}

void PKCS11Token::readAutoLogin(unsigned char* record)
{
    std::memset(record, 0, autoLoginSize);
    mPrivate.readDataObject("AUTO_LOGIN", record, autoLoginSize);
}

void PKCS11Token::setAutoLogin(const std::wstring& pin, const Utilities::Binary& key)
{
    const SecretText text(Utilities::to_utf8(pin));
    if (text.get().size() > maxPinBytes)
        throw Poco::InvalidArgumentException("The PIN is longer than 32 bytes");
    auto engine = Crypto::CipherEngine::create(Crypto::CipherEngine::Aes128Cbc);
    engine->setKey(key);
    std::array<unsigned char, autoLoginSize> record{};
    record[0] = 1;
    const int length = engine->encrypt(reinterpret_cast<const unsigned char*>(text.get().data()),
                                       static_cast<int>(text.get().size()), record.data() + 2,
                                       Utilities::Binary(16, 0));
    record[1] = static_cast<unsigned char>(length);
    mPrivate.writeDataObject("AUTO_LOGIN", record.data(), record.size(), false);
}

void PKCS11Token::resetAutoLogin()
{
    std::array<unsigned char, autoLoginSize> record{};
    readAutoLogin(record.data());
    record[0] = 0;
    record[1] = 0;
    mPrivate.writeDataObject("AUTO_LOGIN", record.data(), record.size(), false);
}

bool PKCS11Token::isAutoLogin()
{
    std::array<unsigned char, autoLoginSize> record{};
    readAutoLogin(record.data());
    return record[0] == 1;
}

void PKCS11Token::autoLogin(const Utilities::Binary& key)
{
    std::array<unsigned char, autoLoginSize> record{};
    readAutoLogin(record.data());
    const std::size_t length = record[1];
    if (length > maxAutoLoginCiphertext)
        throw TokenException("The auto-login record of the token is damaged", 0);
    auto engine = Crypto::CipherEngine::create(Crypto::CipherEngine::Aes128Cbc);
    engine->setKey(key);
    std::array<unsigned char, maxAutoLoginCiphertext + 16> plain{};
    int pinLength = 0;
    try {
        pinLength = engine->decrypt(record.data() + 2, static_cast<int>(length), plain.data(), Utilities::Binary(16, 0));
    } catch (...) {
        OPENSSL_cleanse(plain.data(), plain.size());
        throw;
    }
    std::wstring pin = Utilities::from_utf8(std::string(reinterpret_cast<const char*>(plain.data()),
                                                        static_cast<std::size_t>(std::max(pinLength, 0))));
    OPENSSL_cleanse(plain.data(), plain.size());
    OPENSSL_cleanse(record.data(), record.size());
    try {
        login(User, pin);
    } catch (...) {
        OPENSSL_cleanse(&pin[0], pin.size() * sizeof(wchar_t));
        throw;
    }
    OPENSSL_cleanse(&pin[0], pin.size() * sizeof(wchar_t));
}

} // namespace TokenLib
