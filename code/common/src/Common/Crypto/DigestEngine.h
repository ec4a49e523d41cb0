#pragma once

#include "Utilities/Binary.h"

#include <memory>
#include <string>

namespace Crypto {

// Message digests, HMAC and PBKDF2 by algorithm number. One thread at a time per engine.
class DigestEngine
{
public:
    // A fixed underlying type, so any number may be passed and refused by create().
    enum Algorithm : int
    {
        Null = 0,
        Md5 = 1,
        Sha1 = 3,
        Ripemd160 = 5,
        Sha224 = 6,
        Sha256 = 7,
        Sha384 = 8,
        Sha512 = 9,
    };

    // A new engine for the number; Poco::InvalidArgumentException for a number naming no digest.
    static std::unique_ptr<DigestEngine> create(Algorithm algorithm);

    virtual ~DigestEngine();

    virtual void digestInit() = 0;
    virtual void digestUpdate(const unsigned char* data, int length) = 0;
    virtual Utilities::Binary digestFinal() = 0;
    virtual Utilities::Binary digest(const unsigned char* data, int length);

    // The HMAC steps use the key stored when hmacInit runs.
    virtual void hmacInit() = 0;
    virtual void hmacUpdate(const unsigned char* data, int length) = 0;
    virtual Utilities::Binary hmacFinal() = 0;
    virtual Utilities::Binary hmac(const unsigned char* data, int length);

    // PBKDF2 with HMAC over this engine's digest; does not touch the engine's key or state.
    virtual Utilities::Binary generateKey(const std::string& password, const Utilities::Binary& salt,
                                          int iterations, int length) const = 0;

    void setKey(const Utilities::Binary& key);
    const Utilities::Binary& key() const;

protected:
    DigestEngine();
    DigestEngine(const DigestEngine&) = delete;
    DigestEngine& operator=(const DigestEngine&) = delete;

    Utilities::Binary mKey;
};

} // namespace Crypto
