#pragma once

#include <string>

#include <openssl/pkcs12.h>

#include "ICertificate.h"
#include "PrivateKey.h"
#include "X509Certificate.h"

namespace pki {

// The certificate and private key of one PKCS#12 file. Throws std::runtime_error when the
// file cannot be read, decoded or decrypted with the password.
class PfxCertificate : public ICertificate
{
public:
    PfxCertificate(const std::string& path, const std::string& password);
    PfxCertificate(const PfxCertificate&) = delete;
    PfxCertificate& operator=(const PfxCertificate&) = delete;
    PfxCertificate(PfxCertificate&& other) noexcept;
    PfxCertificate& operator=(PfxCertificate&& other) noexcept;
    ~PfxCertificate() override;

    EVP_PKEY* getKey() override { return mKey.getKey(); }
    X509* getCertificate() override { return mCertificate.getX509(); }
    std::string getCertificateCN() const override { return mCertificate.getCN(); }
    const std::string& path() const { return mPath; }
    // Constant-time comparison with the password the file was opened with.
    bool hasPassword(const std::string& password) const;

private:
    void release() noexcept;

    std::string mPath;
    std::string mPassword;
    PKCS12* mPkcs12 = nullptr;
    X509Certificate mCertificate;
    PrivateKey mKey;
};

} // namespace pki
