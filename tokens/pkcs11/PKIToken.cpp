#include "PKIToken.h"

#include <Poco/Exception.h>

#include "SecretText.h"
#include "TokenExceptions.h"
#include "Utilities/TextConversions.h"

namespace TokenLib {

PKIToken::PKIToken(const QCertificate& certificate) : mCertificate(certificate) {}

PKCS11_SLOT* PKIToken::slot() const
{
    Pkcs11Wrapper::instance().resolve(mCertificate);
    return mCertificate.slot;
}

void PKIToken::changePIN(UserType user, const std::wstring&, const std::wstring&)
{
    if (user != Administrator && user != User)
        throw Poco::InvalidArgumentException("user type " + std::to_string(static_cast<int>(user)) +
                                             " has no PIN on a certificate token");
}

void PKIToken::open(Channel, UserType, const Utilities::Binary&, Cipher) { Pkcs11Wrapper::openRWSession(slot()); }

void PKIToken::login(UserType, const std::wstring& pin)
{
    const SecretText text(Utilities::to_utf8(pin));
    if (!Pkcs11Wrapper::login(slot(), text.get()))
        throw TokenException("The PIN is incorrect", 0);
}

void PKIToken::logout() { Pkcs11Wrapper::logout(slot()); }

bool PKIToken::loginToToken(const std::string& pin) const { return Pkcs11Wrapper::login(slot(), pin); }

bool PKIToken::logoutFromToken() const { return Pkcs11Wrapper::logout(slot()); }

void PKIToken::initName()
{
    X509* x509 = getX509();
    mName.clear();
    if (x509 == nullptr)
        return;
    char buffer[256];
    const int length = X509_NAME_get_text_by_NID(X509_get_subject_name(x509), NID_commonName, buffer, 256);
    if (length > 0)
        mName = Utilities::from_utf8(std::string(buffer, static_cast<std::size_t>(length)));
}

PKCS11_CERT* PKIToken::certificate() const { return Pkcs11Wrapper::instance().getCertificate(mCertificate); }

X509* PKIToken::getX509() const
{
    PKCS11_CERT* found = certificate();
    return found != nullptr ? found->x509 : nullptr;
}

pki::X509Certificate PKIToken::getX509Certificate() const { return pki::X509Certificate(getX509()); }

EVP_PKEY* PKIToken::getPrivateKey() const { return Pkcs11Wrapper::privateKey(certificate()); }

CMS_ContentInfo* PKIToken::sign(const char* data, const std::vector<X509*>& chain, unsigned flags) const
{
    return Pkcs11Wrapper::sign(certificate(), data, chain, flags);
}

} // namespace TokenLib
