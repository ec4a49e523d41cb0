/*
 * Reads X.509 certificates from DER or PEM and gives their names, serials, dates and fingerprint
 * as plain values. The free functions do the decoding and conversion; the class owns one X509,
 * possibly null, and calls them. Failures are not thrown from here: a missing certificate or field
 * shows as an empty string, 0, false or null. The static getters work on a certificate the caller
 * keeps.
 */
#include "X509Certificate.h"

#include <memory>
#include <utility>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>

#include "Config/FileHelper.h"

namespace pki {
namespace {

using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

BioPtr memoryBio(const Utilities::Binary& bytes)
{
    BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio)
        return bio;
    if (bytes.length() > 0 && BIO_write(bio.get(), bytes.data(), static_cast<int>(bytes.length())) !=
                                  static_cast<int>(bytes.length()))
        bio.reset();
    return bio;
}

std::string subjectText(const X509* certificate, int nid)
{
    if (certificate == nullptr)
        return {};
    // A text longer than 999 characters is cut, as the last byte holds the terminating zero. A
    // missing entry gives -1 and so an empty string.
    char buffer[1000];
    const int length = X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), nid, buffer, sizeof buffer);
    if (length <= 0)
        return {};
    return std::string(buffer, static_cast<std::size_t>(length));
}

} // namespace

X509* readBinaryCertificate(const Utilities::Binary& bytes)
{
    if (bytes.length() == 0)
        return nullptr;
    const unsigned char* cursor = bytes.data();
    X509* certificate = d2i_X509(nullptr, &cursor, static_cast<long>(bytes.length()));
    // d2i_X509 moves the cursor past what it decoded. For a certificate of 900 bytes followed by a
    // line feed it stops at 900 of 901, and the input is refused.
    if (certificate != nullptr && cursor != bytes.data() + bytes.length()) {
        // Trailing bytes: not one DER certificate.
        X509_free(certificate);
        return nullptr;
    }
    return certificate;
}

X509* readBase64Certificate(const Utilities::Binary& bytes)
{
    BioPtr bio = memoryBio(bytes);
    if (!bio)
        return nullptr;
    // The first certificate in the text is taken; lines before it are skipped and whatever follows
    // is not looked at.
    return PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
}

X509* readCertificate(const Utilities::Binary& bytes)
{
    // DER goes first because its reader demands an exact fit; PEM text fails there and goes on to
    // the second reader.
    X509* certificate = readBinaryCertificate(bytes);
    return certificate != nullptr ? certificate : readBase64Certificate(bytes);
}

X509* readCertificate(const std::string& path)
{
    try {
        return readCertificate(quilox::FileHelper::readFileContent(path));
    } catch (const std::exception&) {
        // A file that cannot be read gives the same null as one that cannot be decoded.
        return nullptr;
    }
}

std::string bioToString(BIO* bio)
{
    if (bio == nullptr)
        return {};
    char* data = nullptr;
    // This points into the BIO's own buffer, which has no terminating zero, so the text is copied
    // by length while the BIO still exists.
    const long length = BIO_get_mem_data(bio, &data);
    if (length <= 0 || data == nullptr)
        return {};
    return std::string(data, static_cast<std::size_t>(length));
}

std::string x509_nameToString(const X509_NAME* name)
{
    if (name == nullptr)
        return {};
    BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || X509_NAME_print(bio.get(), name, 0) != 1)
        return {};
    return bioToString(bio.get());
}

std::int64_t ans1_timeToTime_t(const ASN1_TIME* time)
{
    if (time == nullptr)
        return 0;
    // Seconds since 1970, found as the difference from an ASN.1 time for the epoch. 0 is also the
    // answer when the conversion fails, so it cannot be told from the epoch itself.
    std::unique_ptr<ASN1_TIME, decltype(&ASN1_TIME_free)> epoch(ASN1_TIME_new(), ASN1_TIME_free);
    if (!epoch || ASN1_TIME_set_string(epoch.get(), "700101000000Z") != 1)
        return 0;
    int days = 0;
    int seconds = 0;
    if (ASN1_TIME_diff(&days, &seconds, epoch.get(), time) != 1)
        return 0;
    // Both parts carry the same sign: 2 January 1970, 00:01 gives 1 day and 60 seconds, so 86460,
    // and one minute before the epoch gives -60. The cast comes before the multiplication because
    // 2050 is 29220 days away, or 2524608000 seconds, too much for a 32-bit int.
    return static_cast<std::int64_t>(days) * 86400 + seconds;
}

X509Certificate::X509Certificate(const X509* certificate)
    : mCertificate(certificate != nullptr ? X509_dup(certificate) : nullptr)
{
}

X509Certificate::X509Certificate(const Utilities::Binary& bytes) : mCertificate(readCertificate(bytes)) {}

X509Certificate::X509Certificate(const std::string& path) : mCertificate(readCertificate(path)) {}

X509Certificate::X509Certificate(const X509Certificate& other) : X509Certificate(other.mCertificate) {}

X509Certificate::X509Certificate(X509Certificate&& other) noexcept
    : mCertificate(std::exchange(other.mCertificate, nullptr))
{
}

X509Certificate& X509Certificate::operator=(const X509Certificate& other)
{
    if (this != &other) {
        // Duplicated before the old certificate is freed. If the duplication fails, this object
        // ends up empty.
        X509* copy = other.mCertificate != nullptr ? X509_dup(other.mCertificate) : nullptr;
        X509_free(mCertificate);
        mCertificate = copy;
    }
    return *this;
}

X509Certificate& X509Certificate::operator=(X509Certificate&& other) noexcept
{
    if (this != &other) {
        X509_free(mCertificate);
        mCertificate = std::exchange(other.mCertificate, nullptr);
    }
    return *this;
}

X509Certificate::~X509Certificate() { X509_free(mCertificate); }

bool X509Certificate::checkPrivateKey(EVP_PKEY* key) const
{
    if (mCertificate == nullptr || key == nullptr)
        return false;
    const bool matches = X509_check_private_key(mCertificate, key) == 1;
    // A mismatch leaves entries in OpenSSL's error queue, where a later caller could take them for
    // its own. This empties the thread's queue, older entries included.
    ERR_clear_error();
    return matches;
}

std::string X509Certificate::getCommonName(const X509* certificate)
{
    if (certificate == nullptr)
        return {};
    const X509_NAME* subject = X509_get_subject_name(certificate);
    // Starting at -1 finds the first common name; further ones are ignored.
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0)
        return {};
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
    if (value == nullptr)
        return {};
    const int kind = ASN1_STRING_type(value);
    // The bytes are handed out unconverted, which suits these two types. A name in another
    // encoding, such as BMPString, gives an empty string.
    if (kind != V_ASN1_UTF8STRING && kind != V_ASN1_PRINTABLESTRING)
        return {};
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                       static_cast<std::size_t>(ASN1_STRING_length(value)));
}

std::string X509Certificate::getSerialNumber(const X509* certificate)
{
    if (certificate == nullptr)
        return {};
    std::unique_ptr<BIGNUM, decltype(&BN_free)> number(
        ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr), BN_free);
    if (!number)
        return {};
    // Upper-case hex in whole bytes, so a serial of 10 becomes "0A". OpenSSL allocates the text,
    // hence the copy and OPENSSL_free.
    char* hex = BN_bn2hex(number.get());
    if (hex == nullptr)
        return {};
    std::string text(hex);
    OPENSSL_free(hex);
    return text;
}

std::string X509Certificate::getEmailAddress(const X509* certificate)
{
    return subjectText(certificate, NID_pkcs9_emailAddress);
}

std::string X509Certificate::getSubjectSerialNumber(const X509* certificate)
{
    // This is the serialNumber attribute of the subject's name, not the serial of the certificate
    // that getSerialNumber returns.
    return subjectText(certificate, NID_serialNumber);
}

std::string X509Certificate::getSubjectName() const
{
    return mCertificate != nullptr ? x509_nameToString(X509_get_subject_name(mCertificate)) : std::string();
}

std::string X509Certificate::getIssuerName() const
{
    return mCertificate != nullptr ? x509_nameToString(X509_get_issuer_name(mCertificate)) : std::string();
}

std::int64_t X509Certificate::validFrom() const
{
    return mCertificate != nullptr ? ans1_timeToTime_t(X509_get0_notBefore(mCertificate)) : 0;
}

std::int64_t X509Certificate::validTo() const
{
    return mCertificate != nullptr ? ans1_timeToTime_t(X509_get0_notAfter(mCertificate)) : 0;
}

bool X509Certificate::isExpired() const
{
    if (mCertificate == nullptr)
        return false;
    // The last second already counts as expired, since the difference is then 0. An end date that
    // cannot be converted reads as 0 and so counts as expired too, while an empty object above
    // does not.
    return validTo() - static_cast<std::int64_t>(std::time(nullptr)) <= 0;
}

std::string X509Certificate::getFingerPrint() const
{
    if (mCertificate == nullptr)
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // SHA-1 fills 20 bytes of the buffer, and just those are turned into hex.
    if (X509_digest(mCertificate, EVP_sha1(), digest, &length) != 1)
        return {};
    return Utilities::Binary(digest, length).toHexString();
}

std::string X509Certificate::getAsPem() const
{
    if (mCertificate == nullptr)
        return {};
    BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || PEM_write_bio_X509(bio.get(), mCertificate) != 1)
        return {};
    return bioToString(bio.get());
}

} // namespace pki
