/*
 * Builds an OpenSSL X509_STORE from the PEM certificates of one file or of the regular files
 * directly inside a folder; when none can be added, the store is dropped again and problem() says
 * why.
 */
#include "handshake/ServerTrustStore.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <openssl/err.h>
#include <openssl/pem.h>

namespace quilox
{
namespace
{
std::size_t addFile(X509_STORE* store, const std::filesystem::path& file)
{
    std::FILE* in = std::fopen(file.c_str(), "r");
    if (!in)
        return 0;
    std::size_t count = 0;
    while (X509* certificate = PEM_read_X509(in, nullptr, nullptr, nullptr))
    {
        if (X509_STORE_add_cert(store, certificate) == 1)
            ++count;
        // A successful add gives the store its own reference, so the one from PEM_read_X509 is
        // released either way.
        X509_free(certificate);
    }
    std::fclose(in);
    // The loop ends on a failed read, which leaves an error in OpenSSL's queue that a later caller
    // could take for its own.
    ERR_clear_error();
    return count;
}
} // namespace

ServerTrustStore::ServerTrustStore(const std::string& path) : mStore(X509_STORE_new())
{
    std::error_code error;
    std::vector<std::filesystem::path> files;
    if (path.empty())
        mProblem = "No trust store is set";
    else if (std::filesystem::is_directory(path, error))
    {
        for (const auto& entry : std::filesystem::directory_iterator(path, error))
            if (entry.is_regular_file(error))
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
    }
    else if (std::filesystem::is_regular_file(path, error))
        files.push_back(path);
    else
        mProblem = "Trust store " + path + " does not exist";
    for (const auto& file : files)
        mCount += addFile(mStore.get(), file);
    if (mCount == 0)
    {
        if (mProblem.empty())
            mProblem = "Trust store " + path + " holds no certificate";
        mStore.reset();
    }
}
} // namespace quilox
