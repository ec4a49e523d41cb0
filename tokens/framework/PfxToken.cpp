#include "PfxToken.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <stdexcept>

#include <Poco/Exception.h>

#include "Config/FileHelper.h"
#include "SecretText.h"
#include "Utilities/TextConversions.h"

namespace TokenLib {

using Lock = std::lock_guard<std::recursive_mutex>;

std::recursive_mutex PfxToken::mMutex;
const char* const PfxToken::fixedSerial = "5E5D91472105";
const wchar_t* const PfxToken::fixedName = L"PfxCertFile";

std::vector<std::string> getPfxFileNames(const std::string& path)
{
    if (!quilox::FileHelper::exists(path))
        throw std::invalid_argument("The specific PFX address is not exists.");
    if (!quilox::FileHelper::isDirectory(path))
        return {path};
    std::vector<std::string> names = quilox::FileHelper::getFileNamesDirectory(path, ".pfx");
    // Certificate indexes follow this order, so it must not depend on the file system.
    std::sort(names.begin(), names.end());
    return names;
}

PfxToken::PfxToken(const std::wstring& path) : mPath(path) {}

PfxToken::~PfxToken()
{
    Lock lock(mMutex);
    close();
}

void PfxToken::open(Channel, UserType, const Utilities::Binary&, Cipher)
{
    Lock lock(mMutex);
    if (mOpened)
        return;
    const std::string path = Utilities::to_utf8(mPath);
    std::vector<std::string> files = getPfxFileNames(path);
    if (::access(path.c_str(), R_OK | W_OK) != 0) {
        if (errno == ENOENT)
            throw Poco::FileNotFoundException(path);
        if (errno == EACCES || errno == EPERM || errno == EROFS)
            throw Poco::FileReadOnlyException(path);
        throw Poco::InvalidArgumentException(path);
    }
    for (const std::string& file : files) {
        std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
        if (!stream)
            throw Poco::OpenFileException(file);
    }
    if (mFiles.empty())
        mFiles = std::move(files);
    mOpened = true;
}

void PfxToken::login(UserType, const std::wstring& pin)
{
    Lock lock(mMutex);
    if (mLoggedIn)
        return;
    const SecretText password(Utilities::to_utf8(pin));
    if (!mCertificates.empty()) {
        // The list of the first login stays, so pointers handed out stay valid; the password
        // is still checked.
        for (const auto& certificate : mCertificates)
            if (!certificate->hasPassword(password.get()))
                throw std::runtime_error("Error parsing PFX file");
        mLoggedIn = true;
        return;
    }
    // The list is kept only once every file has opened, so a failed login leaves it as it was.
    std::vector<std::unique_ptr<pki::PfxCertificate>> certificates;
    for (const std::string& file : mFiles)
        certificates.push_back(std::make_unique<pki::PfxCertificate>(file, password.get()));
    mCertificates = std::move(certificates);
    mLoggedIn = true;
}

void PfxToken::logout()
{
    Lock lock(mMutex);
    mLoggedIn = false;
    mOpened = false;
}

void PfxToken::close()
{
    Lock lock(mMutex);
    logout();
}

void PfxToken::initSerialNumber(const Utilities::Binary&) { mSerialNumber = Utilities::Binary(std::string(fixedSerial)); }

void PfxToken::initName() { mName = fixedName; }

pki::PfxCertificate& PfxToken::entry(std::size_t index) const
{
    if (index >= mCertificates.size())
        throw std::out_of_range("no certificate " + std::to_string(index) + " in the PKCS#12 set");
    return *mCertificates[index];
}

X509* PfxToken::getCertificate(std::size_t index) const { return entry(index).getCertificate(); }

EVP_PKEY* PfxToken::getKey(std::size_t index) const { return entry(index).getKey(); }

} // namespace TokenLib
