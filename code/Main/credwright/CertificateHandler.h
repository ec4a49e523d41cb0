#pragma once

#include "Credential.h"

#include <filesystem>
#include <string>

namespace credwright {

class CertificateHandler {
public:
    // Self-signed CA certificate for the key.
    static CertificatePtr generateCA(const EVP_PKEY* caKey, const std::string& cn, long validSeconds);
    // Leaf certificate for 127.0.0.1, server and client use, signed by the CA.
    static CertificatePtr generate(const EVP_PKEY* key, const std::string& cn, long validSeconds,
                                   const Credential& caCredential);
    static void free(CertificatePtr& certificate) { certificate.reset(); }
    static void save(const X509* certificate, const std::filesystem::path& path);

private:
    static CertificatePtr createBaseCert();
    static void setSerialNumber(X509* certificate);
    static void setValidity(X509* certificate, long validSeconds);
    static void setPublicKey(X509* certificate, const EVP_PKEY* key);
    static void setSubjectIssuer(X509* certificate, const std::string& cn, const X509_NAME* issuerName);
    static void addExtension(X509* issuer, X509* subject, int nid, const char* value);
    static void addCaExtensions(X509* certificate);
    static void addLeafExtensions(X509* issuer, X509* certificate);
    static void sign(X509* certificate, const EVP_PKEY* key);
};

}  // namespace credwright
