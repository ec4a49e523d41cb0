#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <openssl/cms.h>

#include "Pkcs11Wrapper.h"
#include "StorelessToken.h"
#include "X509Certificate.h"

namespace TokenLib {

// One certificate on a PKCS#11 token with its private key on the device; the PIN is the
// token's user PIN. The slot is found again by the token's serial before every use.
class PKIToken : public StorelessToken
{
public:
    explicit PKIToken(const QCertificate& certificate);

    Type type() const override { return Certificate; }
    std::wstring path() const override { return std::to_wstring(mIndex); }

    void changePIN(UserType user, const std::wstring& oldPin, const std::wstring& newPin) override;
    void open(Channel channel, UserType user, const Utilities::Binary& key, Cipher cipher) override;
    void close() override {}
    void setName(const std::wstring&) override {}
    void login(UserType user, const std::wstring& pin) override;
    void logout() override;
    void initName() override;

    bool loginToToken(const std::string& pin) const;
    bool logoutFromToken() const;
    void setIndex(std::uint8_t index) { mIndex = index; }
    std::uint8_t getIndex() const { return mIndex; }
    // The entry found by the latest scan.
    void setCertificate(const QCertificate& certificate) { mCertificate = certificate; }
    const QCertificate& qCertificate() const { return mCertificate; }

    // Null when the certificate is no longer on its token.
    PKCS11_CERT* certificate() const;
    X509* getX509() const;
    pki::X509Certificate getX509Certificate() const;
    // The device key, owned by the caller; null when there is none.
    EVP_PKEY* getPrivateKey() const;
    CMS_ContentInfo* sign(const char* data, const std::vector<X509*>& chain, unsigned flags) const;

private:
    PKCS11_SLOT* slot() const;

    mutable QCertificate mCertificate;
    std::uint8_t mIndex = 0;
};

} // namespace TokenLib
