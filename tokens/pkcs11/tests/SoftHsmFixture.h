/*
 * Sets up softhsm2 tokens for tests by running command line tools, and checks CMS signatures made
 * with them. The constructor has to come first: it writes the configuration and sets the
 * environment variable that both the tools and a module loaded into this process go by. initToken
 * then makes a token, and the certificate methods fill it, finding it by its label. Key and
 * certificate files stay in the scratch directory under the name given, so using a name twice
 * overwrites them.
 */
#pragma once

#include <stdlib.h>

#include <fstream>
#include <string>

#include <openssl/cms.h>

#include "ScratchDirectory.h"
#include "ToolRunner.h"

// A private softhsm2 token folder for one test program: SOFTHSM2_CONF points at a
// configuration in a scratch directory, never at the machine's.
class SoftHsm
{
public:
    SoftHsm()
    {
        mTokens = mScratch.file("tokens");
        // The folder has to exist before softhsm2 is pointed at it.
        mustRun({"mkdir", "-p", mTokens});
        const std::string conf = mScratch.file("softhsm2.conf");
        std::ofstream(conf) << "directories.tokendir = " << mTokens << "\nobjectstore.backend = file\n"
                            << "log.level = ERROR\nslots.removable = false\n";
        ::setenv("SOFTHSM2_CONF", conf.c_str(), 1);
    }

    // Returns the first of the known paths that is readable, or an empty string when there is
    // none.
    static std::string module()
    {
        for (const char* path : {"/usr/lib/softhsm/libsofthsm2.so", "/usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so"})
            if (::access(path, R_OK) == 0)
                return path;
        return {};
    }

    void initToken(const std::string& label, const std::string& pin, const std::string& soPin)
    {
        // With --free the tool takes an uninitialised slot, so each call adds a token. The slot is
        // not reported back; callers find the token by its label.
        mustRun({"softhsm2-util", "--init-token", "--free", "--label", label, "--pin", pin, "--so-pin", soPin});
    }

    // An RSA key and a self-signed certificate with that subject and serial on the token.
    void addCertificate(const std::string& label, const std::string& pin, const std::string& name,
                        const std::string& subject, const std::string& serial, const std::string& id)
    {
        const std::string key = mScratch.file(name + ".key");
        const std::string pem = mScratch.file(name + ".pem");
        const std::string der = mScratch.file(name + ".der");
        // -nodes leaves the key file unencrypted, so the import below needs no passphrase for it.
        mustRun({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", pem, "-days",
                 "9000", "-subj", subject, "-set_serial", serial});
        mustRun({"openssl", "x509", "-in", pem, "-outform", "DER", "-out", der});
        // Key and certificate get the same id, which is how a Cryptoki program finds the private
        // key for a certificate.
        mustRun({"softhsm2-util", "--import", key, "--token", label, "--label", name, "--id", id, "--pin", pin});
        mustRun({"pkcs11-tool", "--module", module(), "--token-label", label, "--login", "--pin", pin,
                 "--write-object", der, "--type", "cert", "--id", id, "--label", name});
    }

    // A certificate object without a label, next to the others.
    void addUnlabelledCertificate(const std::string& label, const std::string& pin, const std::string& name,
                                  const std::string& serial, const std::string& id)
    {
        const std::string key = mScratch.file(name + ".key");
        const std::string pem = mScratch.file(name + ".pem");
        const std::string der = mScratch.file(name + ".der");
        mustRun({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", pem, "-days",
                 "30", "-subj", "/CN=" + name, "-set_serial", serial});
        mustRun({"openssl", "x509", "-in", pem, "-outform", "DER", "-out", der});
        // The key is not imported, so this certificate has no private key on the token.
        mustRun({"pkcs11-tool", "--module", module(), "--token-label", label, "--login", "--pin", pin,
                 "--write-object", der, "--type", "cert", "--id", id});
    }

    std::string pem(const std::string& name) const { return mScratch.file(name + ".pem"); }
    const std::string& tokens() const { return mTokens; }
    const ScratchDirectory& scratch() const { return mScratch; }

private:
    ScratchDirectory mScratch;
    std::string mTokens;
};

// Whether the signature holds the data, signed by the certificate's key; frees the signature.
inline bool signatureVerifies(CMS_ContentInfo* signature, const char* data, X509* certificate)
{
    // Lets a caller pass the result of a failed signing straight in.
    if (signature == nullptr)
        return false;
    // A length of -1 means up to the terminating zero, so the data has to be text without zeros
    // inside. The BIO reads it in place.
    BIO* content = BIO_new_mem_buf(data, -1);
    STACK_OF(X509)* signers = sk_X509_new_null();
    // The stack takes no reference of its own. sk_X509_free below frees just the stack, and the
    // certificate stays the caller's.
    sk_X509_push(signers, certificate);
    // The signer's chain is not checked, which lets self-signed certificates through; CMS_BINARY
    // keeps line ends from being converted.
    const bool verified =
        CMS_verify(signature, signers, nullptr, content, nullptr, CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) == 1;
    sk_X509_free(signers);
    BIO_free(content);
    CMS_ContentInfo_free(signature);
    return verified;
}
