#include "CertificateHandler.h"

#include "OpenSslError.h"
#include "PemFileWriter.h"

#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace credwright {

CertificatePtr CertificateHandler::createBaseCert() {
    CertificatePtr certificate(X509_new());
    if (!certificate) {
        throw std::runtime_error(" Failed to generate new certificate.");
    }
    if (X509_set_version(certificate.get(), 2) != 1) {
        throw std::runtime_error("Failed to set certificate version.");
    }
    return certificate;
}

void CertificateHandler::setSerialNumber(X509* certificate) {
    BIGNUM* serial = BN_new();
    const bool ok = serial != nullptr && BN_rand(serial, 64, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY) == 1;
    const bool stored = ok && BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(certificate)) != nullptr;
    BN_free(serial);
    if (!ok) {
        throw std::runtime_error("Failed to generate big number for serial number.");
    }
    if (!stored) {
        throw std::runtime_error("Failed to set certificate serial number.");
    }
}

void CertificateHandler::setValidity(X509* certificate, long validSeconds) {
    if (X509_gmtime_adj(X509_getm_notBefore(certificate), 0) == nullptr ||
        X509_gmtime_adj(X509_getm_notAfter(certificate), validSeconds) == nullptr) {
        throw std::runtime_error("Failed to set certificate validity.");
    }
}

void CertificateHandler::setPublicKey(X509* certificate, const EVP_PKEY* key) {
    if (X509_set_pubkey(certificate, const_cast<EVP_PKEY*>(key)) != 1) {
        throw std::runtime_error("Failed to set key on certificate.");
    }
}

void CertificateHandler::setSubjectIssuer(X509* certificate, const std::string& cn, const X509_NAME* issuerName) {
    X509_NAME* name = X509_NAME_new();
    const bool built = name != nullptr &&
                       X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                                  reinterpret_cast<const unsigned char*>(cn.c_str()),
                                                  static_cast<int>(cn.size()), -1, 0) == 1;
    const bool set = built && X509_set_subject_name(certificate, name) == 1 &&
                     X509_set_issuer_name(certificate, issuerName != nullptr ? issuerName : name) == 1;
    X509_NAME_free(name);
    if (!set) {
        throw std::runtime_error("Failed to set certificate name '" + cn + "': " + getOpenSslError());
    }
}

void CertificateHandler::addExtension(X509* issuer, X509* subject, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, subject, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    const bool added = extension != nullptr && X509_add_ext(subject, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    if (!added) {
        throw std::runtime_error("Failed to create certificate extension.");
    }
}

void CertificateHandler::addCaExtensions(X509* certificate) {
    addExtension(certificate, certificate, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate, certificate, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(certificate, certificate, NID_subject_key_identifier, "hash");
    addExtension(certificate, certificate, NID_authority_key_identifier, "keyid:always");
}

void CertificateHandler::addLeafExtensions(X509* issuer, X509* certificate) {
    addExtension(issuer, certificate, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(issuer, certificate, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(issuer, certificate, NID_ext_key_usage, "serverAuth,clientAuth");
    addExtension(issuer, certificate, NID_subject_key_identifier, "hash");
    addExtension(issuer, certificate, NID_authority_key_identifier, "keyid,issuer");
    addExtension(issuer, certificate, NID_subject_alt_name, "IP:127.0.0.1");
}

void CertificateHandler::sign(X509* certificate, const EVP_PKEY* key) {
    if (X509_sign(certificate, const_cast<EVP_PKEY*>(key), EVP_sha256()) <= 0) {
        throw std::runtime_error("Failed to sign certificate with key.");
    }
}

CertificatePtr CertificateHandler::generateCA(const EVP_PKEY* caKey, const std::string& cn, long validSeconds) {
    if (caKey == nullptr) {
        throw std::invalid_argument("CA key is null to generate CA certificate.");
    }
    CertificatePtr certificate = createBaseCert();
    setSerialNumber(certificate.get());
    setValidity(certificate.get(), validSeconds);
    setPublicKey(certificate.get(), caKey);
    setSubjectIssuer(certificate.get(), cn, nullptr);
    addCaExtensions(certificate.get());
    sign(certificate.get(), caKey);
    return certificate;
}

CertificatePtr CertificateHandler::generate(const EVP_PKEY* key, const std::string& cn, long validSeconds,
                                            const Credential& caCredential) {
    if (key == nullptr || !caCredential.key || !caCredential.certificate) {
        throw std::invalid_argument("Failed to generate certificate: Invalid certificate parameters.");
    }
    CertificatePtr certificate = createBaseCert();
    setSerialNumber(certificate.get());
    setValidity(certificate.get(), validSeconds);
    setPublicKey(certificate.get(), key);
    setSubjectIssuer(certificate.get(), cn, X509_get_subject_name(caCredential.certificate.get()));
    addLeafExtensions(caCredential.certificate.get(), certificate.get());
    sign(certificate.get(), caCredential.key.get());
    return certificate;
}

void CertificateHandler::save(const X509* certificate, const std::filesystem::path& path) {
    const std::string name = path.string();
    PemFileWriter::write(
        path, 0644, [certificate](BIO* bio) { return PEM_write_bio_X509(bio, certificate) == 1; },
        "Failed to create file '" + name + "' to save certificate.",
        "File '" + name + "' created, but failed to write certificate.");
}

}  // namespace credwright
