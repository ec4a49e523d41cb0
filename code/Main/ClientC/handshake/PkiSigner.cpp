/*
 * Implements the signer with OpenSSL: CMS for signing and verifying, RSA-OAEP for encrypting and
 * decrypting short keys. The certificate and private key are borrowed pointers, while OpenSSL
 * objects created here are held by owning wrappers so that early returns release them. Failures
 * come back as an empty vector or nullopt rather than as exceptions.
 */
#include "handshake/PkiSigner.h"

#include <memory>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rsa.h>

#include "Config/Loggable.h"
#include "X509Certificate.h"

namespace quilox
{
namespace
{
struct BioFree
{
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct CmsFree
{
    void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};
struct ContextFree
{
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

// Serves both directions, since the OpenSSL calls for encrypting and decrypting have the same
// shape. A null key or any OpenSSL failure gives nullopt.
std::optional<std::vector<unsigned char>> rsaOaep(EVP_PKEY* key, bool decrypt, const std::vector<unsigned char>& in)
{
    if (!key)
        return std::nullopt;
    std::unique_ptr<EVP_PKEY_CTX, ContextFree> context(EVP_PKEY_CTX_new(key, nullptr));
    if (!context)
        return std::nullopt;
    const int ready = decrypt ? EVP_PKEY_decrypt_init(context.get()) : EVP_PKEY_encrypt_init(context.get());
    if (ready <= 0 || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) <= 0)
        return std::nullopt;
    std::size_t length = 0;
    const auto run = [&](unsigned char* out) {
        return decrypt ? EVP_PKEY_decrypt(context.get(), out, &length, in.data(), in.size())
                       : EVP_PKEY_encrypt(context.get(), out, &length, in.data(), in.size());
    };
    // With a null output OpenSSL only reports the largest possible size. For a 2048-bit key that
    // is 256 bytes.
    if (run(nullptr) <= 0)
        return std::nullopt;
    std::vector<unsigned char> out(length);
    if (run(out.data()) <= 0)
    {
        // A failed decryption may have left partial plaintext in the buffer.
        OPENSSL_cleanse(out.data(), out.size());
        ERR_clear_error();
        return std::nullopt;
    }
    // The second run sets length to the real size: a 32-byte key decrypted with a 2048-bit RSA key
    // shrinks the buffer from 256 to 32 bytes.
    out.resize(length);
    return out;
}
} // namespace

std::string getOpensslErrors()
{
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio)
        return {};
    // Printing also empties the thread's error queue, so a second call does not repeat the same
    // errors.
    ERR_print_errors(bio.get());
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    if (length <= 0)
        return {};
    // The memory belongs to the BIO, so it is copied out, without the last newline.
    return std::string(data, static_cast<std::size_t>(length - 1));
}

PkiSigner::PkiSigner(X509* certificate, EVP_PKEY* privateKey) : mCertificate(certificate), mPrivateKey(privateKey) {}

std::string PkiSigner::name() const
{
    return pki::X509Certificate::getCommonName(mCertificate);
}

std::string PkiSigner::serialNumber() const { return pki::X509Certificate::getSerialNumber(mCertificate); }

std::vector<unsigned char> PkiSigner::sign(const std::vector<unsigned char>& data, std::string& error) const
{
    if (!mCertificate)
    {
        error = "Certificate not found.";
        return {};
    }
    // The BIO reads the caller's bytes in place without copying them, so data must stay unchanged
    // until signing is done.
    Bio in(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
    if (!in)
    {
        error = "Cannot create buffer to sign data.";
        return {};
    }
    // CMS_BINARY keeps OpenSSL from translating line endings, which would change the signed bytes.
    // Without CMS_DETACHED the content is embedded in the result.
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(
        CMS_sign(mCertificate, mPrivateKey, nullptr, in.get(), CMS_BINARY | CMS_NOATTR));
    if (!cms)
    {
        error = "Signing data failed.";
        ERR_clear_error();
        return {};
    }
    unsigned char* der = nullptr;
    // With der null, OpenSSL allocates the output buffer itself; it is released with OPENSSL_free
    // after the copy.
    const int length = i2d_CMS_ContentInfo(cms.get(), &der);
    if (length <= 0)
    {
        error = "Signing data failed.";
        ERR_clear_error();
        return {};
    }
    std::vector<unsigned char> out(der, der + length);
    OPENSSL_free(der);
    return out;
}

std::optional<Signer::SignatureContent> PkiSigner::verify(const std::vector<unsigned char>& signature,
                                                          X509_STORE* store) const
{
    const unsigned char* cursor = signature.data();
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(
        d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(signature.size())));
    Bio out(BIO_new(BIO_s_mem()));
    // With a store the signer's chain must lead to a trusted certificate. With null only the
    // signature over the content is checked, so the result says nothing about who the signer is.
    const unsigned int flags = store ? 0u : (CMS_NO_SIGNER_CERT_VERIFY | CMS_NOCRL);
    if (!cms || !out || CMS_verify(cms.get(), nullptr, store, nullptr, out.get(), flags) != 1)
    {
        Loggable::printLogInFile(spdlog::level::err, "Signature check failed: " + getOpensslErrors());
        return std::nullopt;
    }
    SignatureContent result;
    char* data = nullptr;
    const long length = BIO_get_mem_data(out.get(), &data);
    if (length > 0)
        result.content.assign(data, data + length);
    // Filled in by the successful CMS_verify. The stack is ours to free, but the certificates in
    // it still belong to cms.
    STACK_OF(X509)* signers = CMS_get0_signers(cms.get());
    const int count = signers ? sk_X509_num(signers) : 0;
    if (count > 0)
    {
        // With several signers the last one is described.
        X509* last = sk_X509_value(signers, count - 1);
        // The extra reference keeps the certificate alive in the result after cms is freed.
        X509_up_ref(last);
        result.certificate.reset(last);
        result.commonName = pki::X509Certificate::getCommonName(last);
        result.serialNumber = pki::X509Certificate::getSerialNumber(last);
        result.emailAddress = pki::X509Certificate::getEmailAddress(last);
        result.subjectSerialNumber = pki::X509Certificate::getSubjectSerialNumber(last);
        // The comparison gives 0 on error, so an unreadable date counts as not valid. Otherwise
        // the flag is set when the start lies in the future or the end has passed.
        result.notValidNow = X509_cmp_current_time(X509_get0_notBefore(last)) >= 0 ||
                             X509_cmp_current_time(X509_get0_notAfter(last)) <= 0;
    }
    // Frees the stack alone, not its certificates.
    sk_X509_free(signers);
    return result;
}

std::optional<std::vector<unsigned char>> PkiSigner::decrypt(const std::vector<unsigned char>& data) const
{
    return rsaOaep(mPrivateKey, true, data);
}

std::optional<std::vector<unsigned char>> PkiSigner::encrypt(const std::vector<unsigned char>& key,
                                                             X509* recipient) const
{
    if (!recipient)
        return std::nullopt;
    // The returned key is borrowed from the recipient's certificate and must not be freed.
    EVP_PKEY* publicKey = X509_get0_pubkey(recipient);
    return rsaOaep(publicKey, false, key);
}
} // namespace quilox
