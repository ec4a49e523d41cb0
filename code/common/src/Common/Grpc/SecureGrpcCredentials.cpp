/*
 * Builds client and server mutual-TLS credentials from PEM files and wipes the private-key copies
 * it makes on the way. Both public functions take the same path: readPemFiles loads three texts
 * through readWholeFile, the gRPC options receive copies, and the credentials are created from
 * them. Only then is the key in the options cleansed, because wiping it earlier would hand gRPC a
 * key of zeros. The copy in PemFiles is wiped by its destructor, also when an exception leaves the
 * function.
 */
#include "Grpc/SecureGrpcCredentials.h"

#include <openssl/crypto.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace quilox {
namespace {

// Far more than any PEM credential holds.
constexpr off_t MAX_RESERVED = 1 << 20;

// Wipes a private key's PEM text once gRPC has taken its own copy.
struct WipedText {
    std::string text;
    ~WipedText() {
        if (!text.empty()) {
            OPENSSL_cleanse(&text[0], text.size());
        }
    }
};

}  // namespace

// Only the key needs the wiping type; the certificates are public. The declared destructor leaves
// WipedText without an implicit move, so moving a PemFiles copies the key text, and each copy
// wipes itself.
struct SecureGrpcCredentials::PemFiles {
    std::string ca;
    WipedText key;
    std::string cert;
};

SecureGrpcCredentials::PemFiles SecureGrpcCredentials::readPemFiles(const std::string& caFile,
                                                                    const std::string& keyFile,
                                                                    const std::string& certFile,
                                                                    const char* errorPrefix) {
    PemFiles files;
    try {
        files.ca = readWholeFile(caFile);
        // The returned string is moved in, so the key's buffer changes hands without a second
        // copy.
        files.key.text = readWholeFile(keyFile);
        files.cert = readWholeFile(certFile);
    } catch (const std::runtime_error& e) {
        // The prefix names the side and the inner message the path, as in "Failed to read grpc
        // server credential: Failed to read file 'x'."
        throw std::runtime_error(errorPrefix + std::string(e.what()));
    }
    return files;
}

std::string SecureGrpcCredentials::readWholeFile(const std::string& path) {
    const std::string failure = "Failed to read file '" + path + "'.";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error(failure);
    }
    // Read straight into a text sized up front: a stream's buffer or a growing text would
    // leave copies of a private key in freed memory.
    std::string contents;
    struct stat status {};
    // The size is only a hint for the reservation. A pipe, or a file above 1 MiB, is still read to
    // its end, with the text growing as it goes.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= MAX_RESERVED) {
        contents.reserve(static_cast<std::size_t>(status.st_size));
    }
    char buffer[4096];
    ssize_t count = 0;
    // A return of 0 is the end of the file. An interrupted read is repeated; another error breaks
    // out with count still negative, which is how the code below tells failure from the end.
    while ((count = ::read(fd, buffer, sizeof(buffer))) != 0) {
        if (count > 0) {
            contents.append(buffer, static_cast<std::size_t>(count));
        } else if (errno != EINTR) {
            break;
        }
    }
    // May still hold part of a private key, so it is wiped ahead of both the throw and the return.
    OPENSSL_cleanse(buffer, sizeof(buffer));
    ::close(fd);
    if (count < 0) {
        if (!contents.empty()) {
            // Covers a key that was read in part before the error.
            OPENSSL_cleanse(&contents[0], contents.size());
        }
        throw std::runtime_error(failure);
    }
    return contents;
}

std::shared_ptr<grpc::ChannelCredentials> SecureGrpcCredentials::getClientCredentials(const std::string& caFile,
                                                                                      const std::string& keyFile,
                                                                                      const std::string& certFile) {
    PemFiles files = readPemFiles(caFile, keyFile, certFile, "Failed to read grpc channel credential: ");
    grpc::SslCredentialsOptions options;
    options.pem_root_certs = files.ca;
    options.pem_private_key = files.key.text;
    options.pem_cert_chain = files.cert;
    auto credentials = grpc::SslCredentials(options);
    // gRPC has its own copy by now. For an empty key the size is 0 and nothing is written.
    OPENSSL_cleanse(&options.pem_private_key[0], options.pem_private_key.size());
    return credentials;
}

std::shared_ptr<grpc::ServerCredentials> SecureGrpcCredentials::getServerCredentials(const std::string& caFile,
                                                                                     const std::string& keyFile,
                                                                                     const std::string& certFile) {
    PemFiles files = readPemFiles(caFile, keyFile, certFile, "Failed to read grpc server credential: ");
    // A client without a certificate signed by the CA fails the handshake, so a name check on
    // these credentials sees only verified peers.
    grpc::SslServerCredentialsOptions options(GRPC_SSL_REQUEST_AND_REQUIRE_CLIENT_CERTIFICATE_AND_VERIFY);
    options.pem_root_certs = files.ca;
    options.pem_key_cert_pairs.push_back({files.key.text, files.cert});
    auto credentials = grpc::SslServerCredentials(options);
    // The pair built in push_back was moved into the vector, so the key to wipe is the stored one.
    auto& stored = options.pem_key_cert_pairs.front().private_key;
    OPENSSL_cleanse(&stored[0], stored.size());
    return credentials;
}

}  // namespace quilox
