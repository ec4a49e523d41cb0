#include "tokens/TokenCertificateSource.h"

#include <mutex>
#include <stdexcept>

#include "PKIToken.h"
#include "PfxToken.h"
#include "QuiloxToken.h"

namespace quilox
{
namespace
{
template <typename Kind>
Kind* currentAs(TokenAccessPort& tokens)
{
    QuiloxToken* token = tokens.currentToken();
    return token ? dynamic_cast<Kind*>(token->getRawToken()) : nullptr;
}

// A PKCS#12 file token's entry at the zone's position, or null where there is no usable file.
template <typename Entry>
Entry* pfxEntry(TokenLib::PfxToken& token, std::uint8_t zone, Entry* (TokenLib::PfxToken::*read)(std::size_t) const)
{
    try
    {
        return (token.*read)(zone);
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
}
} // namespace

TokenCertificateSource::TokenCertificateSource(TokenAccessPort& tokens) : mTokens(tokens) {}

X509* TokenCertificateSource::certificate(std::uint8_t zone)
{
    std::lock_guard<std::recursive_mutex> lock(mTokens.getMutex());
    if (auto* pki = currentAs<TokenLib::PKIToken>(mTokens))
        return pki->getX509();
    if (auto* pfx = currentAs<TokenLib::PfxToken>(mTokens))
        return pfxEntry(*pfx, zone, &TokenLib::PfxToken::getCertificate);
    return nullptr;
}

EVP_PKEY* TokenCertificateSource::privateKey(std::uint8_t zone)
{
    std::lock_guard<std::recursive_mutex> lock(mTokens.getMutex());
    if (auto* pki = currentAs<TokenLib::PKIToken>(mTokens))
    {
        auto& kept = mDeviceKeys[zone & 7];
        kept.reset(pki->getPrivateKey());
        return kept.get();
    }
    if (auto* pfx = currentAs<TokenLib::PfxToken>(mTokens))
        return pfxEntry(*pfx, zone, &TokenLib::PfxToken::getKey);
    return nullptr;
}
} // namespace quilox
