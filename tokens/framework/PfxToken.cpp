#include "PfxToken.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <stdexcept>

#include <Poco/Exception.h>

#include "Config/FileHelper.h"
#include "Config/Loggable.h"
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
    // The files are only read, so read access is all that is asked for.
    if (::access(path.c_str(), R_OK) != 0) {
        if (errno == ENOENT)
            throw Poco::FileNotFoundException(path);
        if (errno == EACCES || errno == EPERM)
            throw Poco::FileAccessDeniedException(path);
        throw Poco::InvalidArgumentException(path);
    }
    for (const std::string& file : files) {
        std::ifstream stream(file, std::ios::in | std::ios::binary);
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
            if (certificate && !certificate->hasPassword(password.get()))
                throw std::runtime_error("Error parsing PFX file");
        mLoggedIn = true;
        return;
    }
    std::vector<std::unique_ptr<pki::PfxCertificate>> certificates;
    std::vector<std::string> failures;
    std::string firstError;
    bool anyOpened = false;
    for (const std::string& file : mFiles) {
        try {
            certificates.push_back(std::make_unique<pki::PfxCertificate>(file, password.get()));
            failures.emplace_back();
            anyOpened = true;
        } catch (const std::runtime_error& error) {
            certificates.push_back(nullptr);
            failures.emplace_back(error.what());
            if (firstError.empty())
                firstError = error.what();
            quilox::Loggable::printLogInFile(spdlog::level::warn,
                                             "PKCS#12 file " + file + " not opened: " + error.what());
        }
    }
    if (!mFiles.empty() && !anyOpened)
        throw std::runtime_error(firstError);
    mCertificates = std::move(certificates);
    mFailures = std::move(failures);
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
    if (!mCertificates[index])
        throw std::runtime_error(mFailures[index]);
    return *mCertificates[index];
}

X509* PfxToken::getCertificate(std::size_t index) const { return entry(index).getCertificate(); }

EVP_PKEY* PfxToken::getKey(std::size_t index) const { return entry(index).getKey(); }

} // namespace TokenLib
