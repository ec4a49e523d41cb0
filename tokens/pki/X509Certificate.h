#pragma once

#include <ctime>
#include <string>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "Utilities/Binary.h"

namespace pki {

// DER decoding of the whole byte string; null on failure.
X509* readBinaryCertificate(const Utilities::Binary& bytes);
// One PEM certificate, no password; null on failure.
X509* readBase64Certificate(const Utilities::Binary& bytes);
// DER first, then PEM.
X509* readCertificate(const Utilities::Binary& bytes);
X509* readCertificate(const std::string& path);

// The whole content of a memory BIO.
std::string bioToString(BIO* bio);
// A name as X509_NAME_print writes it, without indent.
std::string x509_nameToString(const X509_NAME* name);
// Seconds since 1970, computed in 64 bits; 0 when the time cannot be read.
std::int64_t ans1_timeToTime_t(const ASN1_TIME* time);

// Owner of one certificate (possibly none). Copies duplicate it. No member throws:
// failures give a null certificate, empty texts or zero times.
class X509Certificate
{
public:
    X509Certificate() = default;
    // Duplicates the certificate; the caller keeps its own.
    explicit X509Certificate(const X509* certificate);
    explicit X509Certificate(const Utilities::Binary& bytes);
    explicit X509Certificate(const std::string& path);
    X509Certificate(const X509Certificate& other);
    X509Certificate(X509Certificate&& other) noexcept;
    X509Certificate& operator=(const X509Certificate& other);
    X509Certificate& operator=(X509Certificate&& other) noexcept;
    ~X509Certificate();

    X509* getX509() const { return mCertificate; }
    bool checkPrivateKey(EVP_PKEY* key) const;

    static std::string getCommonName(const X509* certificate);
    static std::string getSerialNumber(const X509* certificate);
    static std::string getEmailAddress(const X509* certificate);
    static std::string getSubjectSerialNumber(const X509* certificate);

    std::string getCN() const { return getCommonName(mCertificate); }
    std::string getSubjectName() const;
    std::string getIssuerName() const;
    std::int64_t validFrom() const;
    std::int64_t validTo() const;
    bool isExpired() const;
    // SHA-1 of the DER form, 40 upper-case hex digits.
    std::string getFingerPrint() const;
    std::string getAsPem() const;

private:
    X509* mCertificate = nullptr;
};

} // namespace pki
