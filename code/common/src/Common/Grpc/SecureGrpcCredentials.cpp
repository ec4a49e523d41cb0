#include "Grpc/SecureGrpcCredentials.h"

#include <openssl/crypto.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quilox {
namespace {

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

std::string SecureGrpcCredentials::readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        throw std::runtime_error("Failed to read file '" + path + "'.");
    }
    std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        if (!contents.empty()) {
            OPENSSL_cleanse(&contents[0], contents.size());
        }
        throw std::runtime_error("Failed to read file '" + path + "'.");
    }
    return contents;
}

std::shared_ptr<grpc::ChannelCredentials> SecureGrpcCredentials::getClientCredentials(const std::string& caFile,
                                                                                      const std::string& keyFile,
                                                                                      const std::string& certFile) {
    grpc::SslCredentialsOptions options;
    WipedText key;
    try {
        options.pem_root_certs = readWholeFile(caFile);
        key.text = readWholeFile(keyFile);
        options.pem_cert_chain = readWholeFile(certFile);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string("Failed to read grpc channel credential: ") + e.what());
    }
    options.pem_private_key = key.text;
    auto credentials = grpc::SslCredentials(options);
    OPENSSL_cleanse(&options.pem_private_key[0], options.pem_private_key.size());
    return credentials;
}

std::shared_ptr<grpc::ServerCredentials> SecureGrpcCredentials::getServerCredentials(const std::string& caFile,
                                                                                     const std::string& keyFile,
                                                                                     const std::string& certFile) {
    grpc::SslServerCredentialsOptions options(GRPC_SSL_REQUEST_AND_REQUIRE_CLIENT_CERTIFICATE_AND_VERIFY);
    grpc::SslServerCredentialsOptions::PemKeyCertPair pair;
    WipedText key;
    try {
        options.pem_root_certs = readWholeFile(caFile);
        key.text = readWholeFile(keyFile);
        pair.cert_chain = readWholeFile(certFile);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string("Failed to read grpc server credential: ") + e.what());
    }
    pair.private_key = key.text;
    options.pem_key_cert_pairs.push_back(pair);
    OPENSSL_cleanse(&pair.private_key[0], pair.private_key.size());
    auto credentials = grpc::SslServerCredentials(options);
    auto& stored = options.pem_key_cert_pairs.front().private_key;
    OPENSSL_cleanse(&stored[0], stored.size());
    return credentials;
}

}  // namespace quilox
