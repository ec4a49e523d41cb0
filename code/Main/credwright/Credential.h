#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace credwright {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertificatePtr = std::unique_ptr<X509, CertificateDeleter>;

// A private key and its certificate; both are freed with the object.
struct Credential {
    KeyPtr key;
    CertificatePtr certificate;
};

}  // namespace credwright
