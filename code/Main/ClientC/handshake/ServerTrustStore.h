#pragma once

#include <memory>
#include <string>

#include <openssl/x509.h>

namespace quilox
{
// The authorities of the management servers' signing certificates, read once from a PEM file or
// from every PEM file of a folder. Only these may vouch for a server's signature; the users'
// own authority does not belong here.
class ServerTrustStore
{
public:
    // The "ServerTrustStore" setting's default.
    static constexpr const char* kDefaultPath = "/etc/xant/cert/management-servers-ca.pem";
    static constexpr const char* kSettingName = "ServerTrustStore";

    // A missing, unreadable or empty source gives an empty store (store() is null).
    explicit ServerTrustStore(const std::string& path);

    X509_STORE* store() const { return mStore.get(); }
    std::size_t authorities() const { return mCount; }
    // Why the store is empty, for the log.
    const std::string& problem() const { return mProblem; }

private:
    struct StoreFree
    {
        void operator()(X509_STORE* store) const { X509_STORE_free(store); }
    };
    std::unique_ptr<X509_STORE, StoreFree> mStore;
    std::size_t mCount = 0;
    std::string mProblem;
};
} // namespace quilox
