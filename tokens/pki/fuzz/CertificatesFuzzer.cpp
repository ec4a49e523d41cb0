// Arbitrary certificates, private keys and PKCS#12 files. Byte 0 picks the reader: a
// certificate (DER or PEM) with every getter, a PEM private key with or without a password, or
// a PKCS#12 file with its password, written to a private folder. What is read must be written
// and read back the same.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "Crypto/OpenSSLProviders.h"
#include "FuzzScratchDirectory.h"
#include "PfxCertificate.h"
#include "PrivateKey.h"
#include "X509Certificate.h"

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

Utilities::Binary bytesOf(const std::string& text) {
    return Utilities::Binary(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned int>(text.size()));
}

void certificate(const Utilities::Binary& bytes) {
    const pki::X509Certificate read(bytes);
    if (read.getX509() == nullptr) return;
    (void)read.getCN();
    (void)pki::X509Certificate::getSerialNumber(read.getX509());
    (void)pki::X509Certificate::getEmailAddress(read.getX509());
    (void)pki::X509Certificate::getSubjectSerialNumber(read.getX509());
    (void)read.getSubjectName();
    (void)read.getIssuerName();
    (void)read.validFrom();
    (void)read.validTo();
    (void)read.isExpired();
    const std::string pem = read.getAsPem();
    const pki::X509Certificate again(bytesOf(pem));
    require(again.getX509() != nullptr && again.getFingerPrint() == read.getFingerPrint());
}

void privateKey(const Utilities::Binary& bytes, const std::string& password) {
    const pki::PrivateKey read(bytes, password);
    if (read.getKey() == nullptr) return;
    const std::string pem = read.getAsPem();
    if (pem.empty()) return;
    const pki::PrivateKey again(bytesOf(pem), "");
    require(again.getKey() != nullptr && EVP_PKEY_eq(again.getKey(), read.getKey()) == 1);
}

void pkcs12(const std::uint8_t* data, std::size_t size, const std::string& password) {
    static const std::string path = fuzzScratchDirectory().file("token.pfx");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        pki::PfxCertificate pfx(path, password);
        require(pfx.hasPassword(password));
        (void)pfx.getCertificateCN();
        if (pfx.getCertificate() != nullptr && pfx.getKey() != nullptr) {
            (void)pki::X509Certificate(pfx.getCertificate()).checkPrivateKey(pfx.getKey());
        }
    } catch (const std::runtime_error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool providers = [] {
        Crypto::loadOpenSSLProviders();
        return true;
    }();
    (void)providers;
    if (size < 1 || size > 65536) return 0;
    const std::uint8_t selector = data[0];
    const Utilities::Binary bytes(data + 1, static_cast<unsigned int>(size - 1));
    // Bit 2: the password the seeds were made with, otherwise none.
    const std::string password = (selector & 4) != 0 ? "1234" : "";
    switch (selector % 4) {
        case 0: certificate(bytes); break;
        case 1: privateKey(bytes, password); break;
        default: pkcs12(data + 1, size - 1, password); break;
    }
    return 0;
}
