#include "PKCS11TokenPrivate.h"

#include <cstring>
#include <vector>

#include <Poco/Exception.h>
#include <openssl/crypto.h>

#include "Pkcs11Module.h"
#include "TokenExceptions.h"

namespace TokenLib {
namespace {

// Data objects are small; a larger value is no object of ours.
constexpr CK_ULONG maxObjectValue = 65536;

CK_ATTRIBUTE attribute(CK_ATTRIBUTE_TYPE type, const void* value, std::size_t length)
{
    return CK_ATTRIBUTE{type, const_cast<void*>(value), static_cast<CK_ULONG>(length)};
}

} // namespace

bool PKCS11TokenPrivate::findObject(CK_OBJECT_CLASS objectClass, const std::string& label,
                                    CK_OBJECT_HANDLE& handle) const
{
    CK_FUNCTION_LIST& p11 = Pkcs11Module::instance().functions();
    CK_ATTRIBUTE query[] = {attribute(CKA_CLASS, &objectClass, sizeof objectClass),
                            attribute(CKA_LABEL, label.data(), label.size())};
    verify(p11.C_FindObjectsInit(session, query, 2));
    CK_ULONG found = 0;
    const CK_RV rv = p11.C_FindObjects(session, &handle, 1, &found);
    const CK_RV end = p11.C_FindObjectsFinal(session);
    verify(rv);
    verify(end);
    return found == 1;
}

std::size_t PKCS11TokenPrivate::fetchData(CK_OBJECT_HANDLE handle, unsigned char* buffer, std::size_t length) const
{
    CK_FUNCTION_LIST& p11 = Pkcs11Module::instance().functions();
    CK_ATTRIBUTE value = attribute(CKA_VALUE, nullptr, 0);
    verify(p11.C_GetAttributeValue(session, handle, &value, 1));
    if (value.ulValueLen == CK_UNAVAILABLE_INFORMATION || value.ulValueLen > maxObjectValue)
        throw TokenException("A token object has no readable value", static_cast<int>(CKR_ATTRIBUTE_VALUE_INVALID));
    std::vector<unsigned char> whole(value.ulValueLen);
    value.pValue = whole.data();
    verify(p11.C_GetAttributeValue(session, handle, &value, 1));
    const std::size_t count = std::min<std::size_t>(length, value.ulValueLen);
    if (count > 0)
        std::memcpy(buffer, whole.data(), count);
    OPENSSL_cleanse(whole.data(), whole.size());
    return count;
}

bool PKCS11TokenPrivate::readDataObject(const std::string& label, unsigned char* buffer, std::size_t length) const
{
    CK_OBJECT_HANDLE handle = 0;
    if (!findObject(CKO_DATA, label, handle))
        return false;
    fetchData(handle, buffer, length);
    return true;
}

CK_OBJECT_HANDLE PKCS11TokenPrivate::createDataObject(const std::string& label, const unsigned char* bytes,
                                                      std::size_t length, bool isPrivate) const
{
    CK_OBJECT_CLASS objectClass = CKO_DATA;
    CK_ATTRIBUTE object[] = {attribute(CKA_TOKEN, &mTrue, sizeof mTrue),
                             attribute(CKA_CLASS, &objectClass, sizeof objectClass),
                             attribute(CKA_LABEL, label.data(), label.size()),
                             attribute(CKA_VALUE, bytes, length),
                             attribute(CKA_PRIVATE, isPrivate ? &mTrue : &mFalse, sizeof mTrue),
                             attribute(CKA_MODIFIABLE, &mTrue, sizeof mTrue)};
    CK_OBJECT_HANDLE handle = 0;
    verify(Pkcs11Module::instance().functions().C_CreateObject(session, object, 6, &handle));
    return handle;
}

void PKCS11TokenPrivate::writeDataObject(const std::string& label, const unsigned char* bytes, std::size_t length,
                                         bool isPrivate) const
{
    CK_OBJECT_HANDLE old = 0;
    if (findObject(CKO_DATA, label, old))
        updateDataObject(old, label, bytes, length, isPrivate);
    else
        createDataObject(label, bytes, length, isPrivate);
}

void PKCS11TokenPrivate::updateDataObject(CK_OBJECT_HANDLE handle, const std::string& label,
                                          const unsigned char* bytes, std::size_t length, bool isPrivate) const
{
    CK_ATTRIBUTE value = attribute(CKA_VALUE, bytes, length);
    const CK_RV rv = Pkcs11Module::instance().functions().C_SetAttributeValue(session, handle, &value, 1);
    if (rv != CKR_ATTRIBUTE_READ_ONLY) {
        verify(rv);
        return;
    }
    // Values that cannot change: the new object first, so a failed create leaves the old one.
    createDataObject(label, bytes, length, isPrivate);
    destroyObject(handle);
}

void PKCS11TokenPrivate::writeKeyObject(const std::string& label, Token::Cipher cipher, const unsigned char* bytes,
                                        std::size_t length) const
{
    CK_KEY_TYPE type = keyType(cipher);
    CK_OBJECT_HANDLE old = 0;
    const bool hadOne = findObject(CKO_SECRET_KEY, label, old);
    CK_OBJECT_CLASS objectClass = CKO_SECRET_KEY;
    CK_ATTRIBUTE object[] = {attribute(CKA_TOKEN, &mTrue, sizeof mTrue),
                             attribute(CKA_CLASS, &objectClass, sizeof objectClass),
                             attribute(CKA_LABEL, label.data(), label.size()),
                             attribute(CKA_KEY_TYPE, &type, sizeof type),
                             attribute(CKA_VALUE, bytes, length),
                             attribute(CKA_PRIVATE, &mTrue, sizeof mTrue),
                             attribute(CKA_MODIFIABLE, &mFalse, sizeof mFalse),
                             attribute(CKA_EXTRACTABLE, &mFalse, sizeof mFalse),
                             attribute(CKA_ENCRYPT, &mTrue, sizeof mTrue),
                             attribute(CKA_DECRYPT, &mTrue, sizeof mTrue)};
    CK_OBJECT_HANDLE handle = 0;
    // The new key first: a failed create leaves the old one in place.
    verify(Pkcs11Module::instance().functions().C_CreateObject(session, object, 10, &handle));
    if (hadOne)
        destroyObject(old);
}

void PKCS11TokenPrivate::destroyObject(CK_OBJECT_HANDLE handle) const
{
    verify(Pkcs11Module::instance().functions().C_DestroyObject(session, handle));
}

CK_KEY_TYPE PKCS11TokenPrivate::keyType(Token::Cipher cipher)
{
    switch (static_cast<int>(cipher)) {
    case 1:
    case 2:
        return CKK_DES;
    case 5:
    case 6:
        return CKK_DES3;
    case 7:
    case 8:
    case 10:
    case 11:
    case 13:
    case 14:
        return CKK_AES;
    default:
        throw Poco::InvalidArgumentException("cipher " + std::to_string(static_cast<int>(cipher)) +
                                             " is not supported on PKCS#11 tokens");
    }
}

CK_MECHANISM_TYPE PKCS11TokenPrivate::mechanism(Token::Cipher cipher)
{
    switch (static_cast<int>(cipher)) {
    case 1:
        return CKM_DES_ECB;
    case 2:
        return CKM_DES_CBC;
    case 5:
        return CKM_DES3_ECB;
    case 6:
        return CKM_DES3_CBC;
    case 7:
    case 10:
    case 13:
        return CKM_AES_ECB;
    case 8:
    case 11:
    case 14:
        return CKM_AES_CBC;
    default:
        throw Poco::InvalidArgumentException("cipher " + std::to_string(static_cast<int>(cipher)) +
                                             " is not supported on PKCS#11 tokens");
    }
}

} // namespace TokenLib
