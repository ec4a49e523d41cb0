#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PfxCertificate.h"
#include "StorelessToken.h"

namespace TokenLib {

// The paths of the ".pfx" files directly in a directory, sorted by name, or the path itself
// when it is a file. A missing path throws std::invalid_argument.
std::vector<std::string> getPfxFileNames(const std::string& path);

// One PKCS#12 file, or every ".pfx" file of a directory, as a token whose PIN is the files'
// password. Login keeps each file's certificate and key at the file's position; the first file
// that does not open fails the login with its error and the token stays logged out.
class PfxToken : public StorelessToken
{
public:
    explicit PfxToken(const std::wstring& path);
    ~PfxToken() override;

    Type type() const override { return Pfx; }
    std::wstring path() const override { return mPath; }

    void changePIN(UserType, const std::wstring&, const std::wstring&) override {}
    void open(Channel channel, UserType user, const Utilities::Binary& key, Cipher cipher) override;
    void close() override;
    void login(UserType user, const std::wstring& pin) override;
    void logout() override;
    void initSerialNumber(const Utilities::Binary& serial) override;
    void initName() override;

    std::size_t getCertificateCount() const { return mCertificates.size(); }
    // Owned by the token until it is destroyed. An index outside the list throws
    // std::out_of_range.
    X509* getCertificate(std::size_t index) const;
    EVP_PKEY* getKey(std::size_t index) const;

    static const char* const fixedSerial;
    static const wchar_t* const fixedName;

private:
    pki::PfxCertificate& entry(std::size_t index) const;

    static std::recursive_mutex mMutex;

    std::wstring mPath;
    std::vector<std::string> mFiles;
    // One entry per file, in file order.
    std::vector<std::unique_ptr<pki::PfxCertificate>> mCertificates;
    std::atomic<bool> mOpened{false};
    std::atomic<bool> mLoggedIn{false};
};

} // namespace TokenLib
