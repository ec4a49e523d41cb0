/*
 * Checks that the exception type keeps its text, code and nested exception through construction,
 * assignment, cloning and rethrowing, and that its class survives handling through the Poco base.
 * A separate case loads the OpenSSL providers twice and fetches algorithms by name.
 */
#include "Crypto/CryptoException.h"
#include "Crypto/OpenSSLProviders.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <typeinfo>

using Crypto::CryptoException;

TEST(CryptoException, ShowsItsNameAndKeepsMessageCodeAndNested)
{
    const CryptoException bare(0);
    EXPECT_STREQ(bare.name(), "Cryptography exception");
    // With no message, the display text is the name alone; the colon appears only once there is
    // text to follow it.
    EXPECT_EQ(bare.displayText(), "Cryptography exception");
    EXPECT_EQ(bare.code(), 0);
    EXPECT_STREQ(bare.className(), typeid(CryptoException).name());

    const CryptoException keyed("Invalid Cipher Key", 0);
    EXPECT_EQ(keyed.displayText(), "Cryptography exception: Invalid Cipher Key");

    const CryptoException withArgument("message", "argument", 7);
    EXPECT_EQ(withArgument.message(), "message: argument");
    EXPECT_EQ(withArgument.code(), 7);

    // The inner exception is a temporary that ends with this statement, so nested() must point to
    // a copy.
    const CryptoException nested("outer", Poco::IOException("inner"), 3);
    ASSERT_NE(nested.nested(), nullptr);
    EXPECT_EQ(nested.nested()->message(), "inner");

    CryptoException assigned(1);
    // Assignment must replace the old code 1 by 3 and bring the nested exception along.
    assigned = nested;
    EXPECT_EQ(assigned.message(), "outer");
    EXPECT_EQ(assigned.code(), 3);
    ASSERT_NE(assigned.nested(), nullptr);
}

TEST(CryptoException, CloneAndRethrowKeepTheClass)
{
    const CryptoException original("Invalid Cipher Key", 0);
    // clone() returns a raw pointer that the caller owns.
    std::unique_ptr<Poco::Exception> copy(original.clone());
    ASSERT_NE(dynamic_cast<CryptoException*>(copy.get()), nullptr);
    EXPECT_EQ(copy->displayText(), original.displayText());
    try {
        const Poco::Exception& base = original;
        // Called through the base, so it works only if the class overrides rethrow; the base
        // version would throw a plain Poco::Exception and miss the handler below.
        base.rethrow();
        FAIL() << "rethrow returned";
    } catch (const CryptoException& e) {
        EXPECT_EQ(e.message(), "Invalid Cipher Key");
    }
    EXPECT_THROW(throw CryptoException(0), Poco::Exception);
}

TEST(OpenSSLProviders, LoadingTwiceKeepsLegacyAndDefaultAlgorithms)
{
    Crypto::loadOpenSSLProviders();
    Crypto::loadOpenSSLProviders();
    // Single DES lives in the legacy provider, AES and triple DES in the default one. Loading a
    // provider explicitly stops OpenSSL from loading the default by itself, so both must be
    // present.
    for (const char* name : {"DES-ECB", "DES-CBC", "AES-256-CBC", "DES-EDE3-CBC"}) {
        SCOPED_TRACE(name);
        EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
        EXPECT_NE(cipher, nullptr);
        EVP_CIPHER_free(cipher);
    }
    for (const char* name : {"SHA256", "MD5", "RIPEMD160"}) {
        SCOPED_TRACE(name);
        EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
        EXPECT_NE(md, nullptr);
        EVP_MD_free(md);
    }
}
