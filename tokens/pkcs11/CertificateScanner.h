#pragma once

#include <vector>

#include "DeviceScanner.h"
#include "QCertificate.h"

namespace TokenLib {

// Certificates on PKCS#11 tokens for the token manager; identity: the certificate serial text.
class CertificateScanner : public DeviceScanner
{
public:
    Token::Type kind() const override { return Token::Certificate; }
    unsigned count() override;
    std::vector<Found> list(std::optional<unsigned> count) override;
    std::unique_ptr<Token> make(const Found& found) override;
    void reposition(Token& token, const Found& found) override;
    bool loadModule(const std::wstring& path) override;

private:
    // The certificates of the latest list(), by position.
    std::vector<QCertificate> mLast;
};

} // namespace TokenLib
