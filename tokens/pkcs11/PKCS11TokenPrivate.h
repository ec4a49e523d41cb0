#pragma once

#include <string>

#include "Cryptoki.h"
#include "Pkcs11Result.h"
#include "Token.h"

namespace TokenLib {

// The session of one PKCS#11 data token and the helpers for its objects. Every Cryptoki
// result is verified (Pkcs11Result).
class PKCS11TokenPrivate : public Pkcs11Result
{
public:
    CK_SESSION_HANDLE session = 0;

    bool findObject(CK_OBJECT_CLASS objectClass, const std::string& label, CK_OBJECT_HANDLE& handle) const;
    // At most length bytes of the object's value; the count read.
    std::size_t fetchData(CK_OBJECT_HANDLE handle, unsigned char* buffer, std::size_t length) const;
    // A missing object leaves the buffer untouched; false then.
    bool readDataObject(const std::string& label, unsigned char* buffer, std::size_t length) const;
    void writeDataObject(const std::string& label, const unsigned char* bytes, std::size_t length,
                         bool isPrivate) const;
    // Objects whose value cannot change are made anew, then the old one is destroyed.
    void updateDataObject(CK_OBJECT_HANDLE handle, const std::string& label, const unsigned char* bytes,
                          std::size_t length, bool isPrivate) const;
    CK_OBJECT_HANDLE createDataObject(const std::string& label, const unsigned char* bytes, std::size_t length,
                                      bool isPrivate) const;
    void writeKeyObject(const std::string& label, Token::Cipher cipher, const unsigned char* bytes,
                        std::size_t length) const;
    void destroyObject(CK_OBJECT_HANDLE handle) const;

    static CK_KEY_TYPE keyType(Token::Cipher cipher);
    static CK_MECHANISM_TYPE mechanism(Token::Cipher cipher);

private:
    CK_BBOOL mTrue = CK_TRUE;
    CK_BBOOL mFalse = CK_FALSE;
};

} // namespace TokenLib
