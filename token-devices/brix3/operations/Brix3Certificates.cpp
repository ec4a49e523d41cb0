// Certificates on the token, and key pairs imported from certificate and PKCS#12 files.
#include "operations/Brix3KeyPairs.h"

#include "commands/Brix3Levels.h"
#include "library/Brix3Library.h"
#include "operations/Brix3KeyFiles.h"
#include "operations/Brix3Operation.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Brix3 {

namespace {

// Bound of a certificate or PKCS#12 file read for an import.
constexpr std::size_t kMaxImportBytes = 1 << 20;

// `missing` also stands for a path that is not a regular file and for a read error.
// StoreCertificate gives the outcomes separate status codes, while ImportCertificate treats every
// failure alike.
enum class FileRead
{
    ok,
    missing,
    tooLarge,
};

// Reads a regular file of at most `limit` bytes.
FileRead readFile(const char* path, std::size_t limit, std::vector<unsigned char>& out)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return FileRead::missing;
    }
    struct stat info {};
    FileRead outcome = FileRead::ok;
    // Checking the descriptor rather than the path ensures that the file examined is the one read
    // below.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        outcome = FileRead::missing;
    } else if (static_cast<unsigned long long>(info.st_size) > limit) {
        outcome = FileRead::tooLarge;
    } else {
        // One byte more than the limit shows a file that grew since fstat.
        out.assign(limit + 1, 0);
        std::size_t got = 0;
        // Reads until end of file, since one read may return less than asked. With a limit of 4
        // the buffer has 5 bytes: a 4-byte file gives 4, then 0, and is ok, while a fifth byte
        // makes `got` 5 and the result tooLarge. Leaving at that point also keeps the requested
        // size above 0, as a zero-byte read would look like end of file.
        for (;;) {
            const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                outcome = n < 0 ? FileRead::missing : FileRead::ok;
                break;
            }
            got += static_cast<std::size_t>(n);
            if (got > limit) {
                outcome = FileRead::tooLarge;
                break;
            }
        }
        out.resize(got);
    }
    ::close(fd);
    return outcome;
}

// The file extension: the text from the last '.', lower-cased.
std::string extensionOf(const std::string& path)
{
    // The search covers the whole path: "keys/A.CER" gives ".cer", and "keys.d/a" gives ".d/a",
    // which ImportCertificate refuses.
    const auto dot = path.find_last_of('.');
    std::string extension = dot == std::string::npos ? std::string() : path.substr(dot);
    // The unsigned char parameter matters because std::tolower is undefined for negative values
    // other than EOF.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// One deleter for the OpenSSL types used here, with the overload chosen by pointer type. BIGNUMs
// are wiped as they are freed because they can hold private exponents and primes.
struct Deleter
{
    void operator()(X509* value) const { X509_free(value); }
    void operator()(EVP_PKEY* value) const { EVP_PKEY_free(value); }
    void operator()(PKCS12* value) const { PKCS12_free(value); }
    void operator()(BIO* value) const { BIO_free(value); }
    void operator()(BIGNUM* value) const { BN_clear_free(value); }
};
template <typename T>
using Owned = std::unique_ptr<T, Deleter>;

// Writes one key number to `out` as big-endian bytes without leading zeros. The public exponent
// 65537, for example, becomes the three bytes 01 00 01.
bool component(const EVP_PKEY* key, const char* name, std::vector<unsigned char>& out)
{
    // Starting from null makes OpenSSL allocate the number, which the caller then owns.
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &raw) != 1) {
        return false;
    }
    const Owned<BIGNUM> value(raw);
    out.assign(static_cast<std::size_t>(BN_num_bytes(value.get())), 0);
    return BN_bn2bin(value.get(), out.data()) == static_cast<int>(out.size());
}

// The components of an RSA key; the private ones only when `withPrivate` (primes the key does
// not carry stay empty).
Status rsaComponents(const EVP_PKEY* key, bool withPrivate, _AsymmetricKey& out)
{
    // The key can be null, for instance when a PKCS#12 file holds a certificate but no private
    // key. RSA-PSS keys have an id of their own and are refused too.
    if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        return kCertificateParse;
    }
    out.algorithm = kKeyPairRsa;
    out.keyBits = static_cast<std::uint16_t>(EVP_PKEY_get_bits(key));
    if (!component(key, OSSL_PKEY_PARAM_RSA_N, out.modulus)
        || !component(key, OSSL_PKEY_PARAM_RSA_E, out.publicExponent)) {
        return kCertificateParse;
    }
    if (withPrivate) {
        if (!component(key, OSSL_PKEY_PARAM_RSA_D, out.privateExponent)) {
            return kCertificateParse;
        }
        // The primes are kept as a pair or not at all. If the second is absent the first is
        // cleared as well, and the key still counts as read because its private exponent is
        // present.
        if (!component(key, OSSL_PKEY_PARAM_RSA_FACTOR1, out.prime1)
            || !component(key, OSSL_PKEY_PARAM_RSA_FACTOR2, out.prime2)) {
            out.prime1.clear();
            out.prime2.clear();
        }
    }
    return kSuccess;
}

// An X.509 certificate in DER, else PEM.
Status certificateKey(const std::vector<unsigned char>& bytes, _AsymmetricKey& out)
{
    // d2i_X509 advances the pointer it is given, so it gets a copy, and the PEM attempt starts
    // again from the first byte.
    const unsigned char* cursor = bytes.data();
    Owned<X509> certificate(d2i_X509(nullptr, &cursor, static_cast<long>(bytes.size())));
    if (!certificate) {
        // The BIO refers to `bytes` without copying them, so the vector must outlive it.
        Owned<BIO> text(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
        certificate.reset(text ? PEM_read_bio_X509(text.get(), nullptr, nullptr, nullptr) : nullptr);
    }
    if (!certificate) {
        return kCertificateParse;
    }
    // The public key is borrowed from the certificate, which therefore has to live until
    // rsaComponents returns.
    return rsaComponents(X509_get0_pubkey(certificate.get()), false, out);
}

Status pkcs12Key(const std::vector<unsigned char>& bytes, const char* password, _AsymmetricKey& out)
{
    const unsigned char* cursor = bytes.data();
    Owned<PKCS12> file(d2i_PKCS12(nullptr, &cursor, static_cast<long>(bytes.size())));
    if (!file) {
        return kCertificateParse;
    }
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* chain = nullptr;
    // On success the caller owns the key, the certificate and the chain. Just the key is used, so
    // the other two are released at once; both free functions accept null.
    if (PKCS12_parse(file.get(), password, &key, &certificate, &chain) != 1) {
        return kCertificateParse;
    }
    const Owned<EVP_PKEY> ownedKey(key);
    X509_free(certificate);
    sk_X509_pop_free(chain, X509_free);
    return rsaComponents(key, true, out);
}

} // namespace

// Writes the bytes of the file to the token as they are, without parsing them as a certificate.
// The file is read and checked before the Brix3Operation is created, so a bad path or size returns
// before any file on the token is selected.
Status StoreCertificate(std::uint8_t index, std::uint8_t attributes, const char* path, DeviceContext* context)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (path == nullptr) {
        return kBadArgument;
    }
    std::vector<unsigned char> bytes;
    switch (readFile(path, kMaxFileBytes, bytes)) {
    case FileRead::missing:
        return kCertificateMissing;
    case FileRead::tooLarge:
        return kIllegalFileSize;
    case FileRead::ok:
        break;
    }
    if (bytes.empty()) {
        return kIllegalFileSize;
    }
    // The object stays in scope until the function returns, so it spans all the token commands
    // below. Its status must be checked before the first of them.
    Brix3Operation operation(context);
    if (operation.status() != kSuccess) {
        return operation.status();
    }
    if (const Status selected = SelectDefaultFile(context); selected != kSuccess) {
        return selected;
    }
    if (const Status written = writeNewFile(context, certificateFile(index), bytes.data(), bytes.size(), attributes);
        written != kSuccess) {
        return written;
    }
    // The status of this last selection is returned, so an error from here can mean that the
    // certificate has already been written.
    return SelectDefaultFile(context, 0xFFF0);
}

// `*length` is the buffer's capacity on entry and the certificate's size on success. For a
// 900-byte certificate and a capacity of 512, it is set to 900, kBufferTooSmall is returned and
// the buffer is left untouched, so the caller can retry with 900 bytes. A capacity of 0 is
// refused, so even a size query needs a real buffer.
Status RetrieveCertificate(_UserType userType, std::uint8_t index, unsigned char* buffer, std::size_t* length,
                           DeviceContext* context)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (buffer == nullptr || length == nullptr || *length == 0) {
        return kBadArgument;
    }
    Brix3Operation operation(context);
    if (operation.status() != kSuccess) {
        return operation.status();
    }
    // fcpLength links the two steps: the selection fills it in, and selectedFileSize needs it to
    // find the size. No other file may be selected before readSelectedFile has run.
    std::size_t fcpLength = 0;
    if (const Status selected = selectLevelFile(context, userType, certificateFile(index), &fcpLength);
        selected != kSuccess) {
        return selected;
    }
    std::size_t size = 0;
    if (const Status sized = selectedFileSize(context, fcpLength, &size); sized != kSuccess) {
        return sized;
    }
    if (size > *length) {
        *length = size;
        return kBufferTooSmall;
    }
    if (const Status read = readSelectedFile(context, buffer, size); read != kSuccess) {
        return read;
    }
    *length = size;
    return kSuccess;
}

// Uses the same certificateFile(index) mapping as StoreCertificate and RetrieveCertificate, so an
// index means the same file in all three.
Status DeleteCertificate(std::uint8_t index, DeviceContext* context)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    Brix3Operation operation(context);
    if (operation.status() != kSuccess) {
        return operation.status();
    }
    if (const Status selected = SelectDefaultFile(context); selected != kSuccess) {
        return selected;
    }
    return deleteFile(context, certificateFile(index));
}

Status ImportCertificate(std::uint8_t index, std::uint8_t attributes, const char* path, const char* password,
                         DeviceContext* context)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (path == nullptr) {
        return kBadArgument;
    }
    // Key pairs are imported under even indexes: 4 is accepted, 5 gives kOddReference before the
    // file is opened.
    if ((index & 1) != 0) {
        return kOddReference;
    }
    const std::string extension = extensionOf(path);
    // The comparison sees lower-cased text, so ".PFX" passes. A PEM certificate must also be named
    // .cer, and ".p12" is refused.
    if (extension != ".cer" && extension != ".pfx") {
        return kCertificateExtension;
    }
    std::vector<unsigned char> bytes;
    if (readFile(path, kMaxImportBytes, bytes) != FileRead::ok || bytes.empty()) {
        return kCertificateParse;
    }
    _AsymmetricKey key;
    // The password matters for .pfx files alone. A .cer file yields just the modulus and public
    // exponent, a .pfx file the private parts too.
    const Status read = extension == ".cer" ? certificateKey(bytes, key) : pkcs12Key(bytes, password, key);
    // Done before `read` is checked, so the file's bytes are wiped after a failed parse as well.
    // The vector is not empty here, as that case returned above.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    // Even a successful import can leave entries in OpenSSL's error queue, for instance from the
    // DER attempt on a PEM file, and later OpenSSL calls on this thread could report them as their
    // own.
    ERR_clear_error();
    if (read != kSuccess) {
        return read;
    }
    return ImportKeyPair(index, attributes, &key, context);
}

} // namespace Brix3
