/*
 * Loads one certificate and its private key in the constructor, which throws if either step fails,
 * and lends the same two pointers for whatever zone number is asked until the object is destroyed.
 */
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

#include <openssl/pkcs12.h>

#include "handshake/CertificateSource.h"

namespace quilox
{
namespace test
{
// A certificate and key read from a PKCS#12 file with OpenSSL, for every zone.
class Pkcs12FileSource : public CertificateSource
{
public:
    Pkcs12FileSource(const std::string& path, const std::string& password)
    {
        std::FILE* in = std::fopen(path.c_str(), "rb");
        if (!in)
            throw std::runtime_error("cannot open " + path);
        PKCS12* p12 = d2i_PKCS12_fp(in, nullptr);
        std::fclose(in);
        if (!p12 || PKCS12_parse(p12, password.c_str(), &mKey, &mCertificate, nullptr) != 1)
        {
            // PKCS12_free accepts null, so this serves a file that did not decode as well as a
            // wrong password.
            PKCS12_free(p12);
            throw std::runtime_error("cannot read " + path);
        }
        PKCS12_free(p12);
    }
    ~Pkcs12FileSource() override
    {
        X509_free(mCertificate);
        EVP_PKEY_free(mKey);
    }
    // A copy would free the same certificate and key twice.
    Pkcs12FileSource(const Pkcs12FileSource&) = delete;
    Pkcs12FileSource& operator=(const Pkcs12FileSource&) = delete;

    // The pointer stays owned by this object; callers must not free it.
    X509* certificate(std::uint8_t) override { return mCertificate; }
    EVP_PKEY* privateKey(std::uint8_t) override { return mKey; }

private:
    X509* mCertificate = nullptr;
    EVP_PKEY* mKey = nullptr;
};
} // namespace test
} // namespace quilox
