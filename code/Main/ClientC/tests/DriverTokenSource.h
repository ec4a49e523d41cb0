/*
 * Supplies the login driver with one ready certificate token. Both factories build the raw token,
 * then start opens it, logs in and wraps it as the QuiloxToken that currentToken hands out. A
 * failure throws before a source is returned, so a returned source has a logged-in token.
 */
#pragma once

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "PKIToken.h"
#include "PfxToken.h"
#include "Pkcs11Wrapper.h"
#include "QuiloxToken.h"
#include "tokens/TokenAccessPort.h"
#include "Utilities/TextConversions.h"

namespace quilox
{
namespace test
{
// One certificate token, opened and logged in, as the login driver's current token: a PKCS#12
// file token (a file or a folder of ".pfx" files) or a certificate on a PKCS#11 module.
class DriverTokenSource : public TokenAccessPort
{
public:
    static std::unique_ptr<DriverTokenSource> pfx(const std::string& path, const std::string& password)
    {
        // The constructor is private, so make_unique cannot reach it and the object is made with
        // new.
        auto source = std::unique_ptr<DriverTokenSource>(new DriverTokenSource);
        source->mRaw = std::make_unique<TokenLib::PfxToken>(Utilities::from_utf8(path));
        source->start(password);
        return source;
    }

    static std::unique_ptr<DriverTokenSource> pkcs11(const std::string& module, const std::string& serial,
                                                     const std::string& pin)
    {
        if (!TokenLib::Pkcs11Wrapper::instance().loadPkcs11Library(Utilities::from_utf8(module)))
            throw std::runtime_error("cannot load " + module);
        auto source = std::unique_ptr<DriverTokenSource>(new DriverTokenSource);
        // The loop does not stop at a match: if two certificates share the serial, the last one is
        // used.
        for (const auto& certificate : TokenLib::Pkcs11Wrapper::instance().getAllCertificates())
            if (certificate.serial == serial)
                source->mRaw = std::make_unique<TokenLib::PKIToken>(certificate);
        if (!source->mRaw)
            throw std::runtime_error("no certificate " + serial + " on the module");
        source->start(pin);
        return source;
    }

    std::recursive_mutex& getMutex() override { return mMutex; }
    QuiloxToken* currentToken() override { return mToken.get(); }

private:
    DriverTokenSource() = default;

    void start(const std::string& pin)
    {
        // The order matters: the token is opened, then logged in, and only then wrapped.
        mRaw->open(TokenLib::Token::Plain, TokenLib::Token::User, Utilities::Binary(), Crypto::CipherEngine::Zelk128Cbc);
        mRaw->login(TokenLib::Token::User, Utilities::from_utf8(pin));
        mToken = std::make_unique<QuiloxToken>(mRaw.get());
    }

    std::recursive_mutex mMutex;
    std::unique_ptr<TokenLib::Token> mRaw;
    // Holds a raw pointer to mRaw's token, so it is declared after mRaw and destroyed before it.
    std::unique_ptr<QuiloxToken> mToken;
};
} // namespace test
} // namespace quilox
