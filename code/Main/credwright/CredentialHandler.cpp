#include "CredentialHandler.h"

#include "CertificateHandler.h"
#include "KeyHandler.h"

#include <stdexcept>
#include <system_error>

namespace credwright {

Credential CredentialHandler::generateCA(const std::string& cn, int bits, long validSeconds) {
    Credential credential;
    credential.key = KeyHandler::generate(bits);
    credential.certificate = CertificateHandler::generateCA(credential.key.get(), cn, validSeconds);
    return credential;
}

Credential CredentialHandler::generate(const std::string& cn, int bits, long validSeconds,
                                       const Credential& caCredential) {
    Credential credential;
    credential.key = KeyHandler::generate(bits);
    credential.certificate = CertificateHandler::generate(credential.key.get(), cn, validSeconds, caCredential);
    return credential;
}

void CredentialHandler::free(Credential& credential) {
    KeyHandler::free(credential.key);
    CertificateHandler::free(credential.certificate);
}

void CredentialHandler::createDirectory(const std::filesystem::path& outDir) {
    std::error_code error;
    if (std::filesystem::exists(outDir, error)) {
        return;
    }
    if (!std::filesystem::create_directories(outDir, error) && error) {
        throw std::runtime_error("Failed to create '" + outDir.string() + "' directory: " + error.message());
    }
}

void CredentialHandler::save(const Credential& credential, const std::filesystem::path& outDir,
                             const std::string& name) {
    createDirectory(outDir);
    KeyHandler::save(credential.key.get(), outDir / (name + KEY));
    CertificateHandler::save(credential.certificate.get(), outDir / (name + CERT));
}

}  // namespace credwright
