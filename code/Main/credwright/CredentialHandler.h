#pragma once

#include "Credential.h"

#include <filesystem>
#include <string>

namespace credwright {

class CredentialHandler {
public:
    static constexpr const char* KEY = ".key";
    static constexpr const char* CERT = ".crt";

    static Credential generateCA(const std::string& cn, int bits, long validSeconds);
    static Credential generate(const std::string& cn, int bits, long validSeconds, const Credential& caCredential);
    static void free(Credential& credential);
    // Writes <outDir>/<name>.key and <outDir>/<name>.crt, creating outDir as needed.
    static void save(const Credential& credential, const std::filesystem::path& outDir, const std::string& name);

private:
    static void createDirectory(const std::filesystem::path& outDir);
};

}  // namespace credwright
