#include "CertificateScanner.h"

#include "PKIToken.h"
#include "Pkcs11Wrapper.h"
#include "Utilities/TextConversions.h"

namespace TokenLib {

unsigned CertificateScanner::count() { return Pkcs11Wrapper::instance().getTokensCount(); }

std::vector<DeviceScanner::Found> CertificateScanner::list(std::optional<unsigned>)
{
    mLast = Pkcs11Wrapper::instance().getAllCertificates();
    std::vector<Found> found;
    for (std::size_t i = 0; i < mLast.size() && i < 256; ++i)
        found.push_back({Utilities::from_utf8(mLast[i].serial), static_cast<unsigned>(i)});
    return found;
}

std::unique_ptr<Token> CertificateScanner::make(const Found& found)
{
    if (found.position >= mLast.size())
        return nullptr;
    auto token = std::make_unique<PKIToken>(mLast[found.position]);
    token->setIndex(static_cast<std::uint8_t>(found.position));
    return token;
}

void CertificateScanner::reposition(Token& token, const Found& found)
{
    auto* certificate = dynamic_cast<PKIToken*>(&token);
    if (certificate == nullptr || found.position >= mLast.size())
        return;
    certificate->setIndex(static_cast<std::uint8_t>(found.position));
    certificate->setCertificate(mLast[found.position]);
}

bool CertificateScanner::loadModule(const std::wstring& path)
{
    return Pkcs11Wrapper::instance().loadPkcs11Library(path);
}

} // namespace TokenLib
