/*
 * Keeps one libp11 context and one slot array for the certificate tokens. getSlots refreshes the
 * array: it compares a snapshot of slot ids and token serials with the one from the last
 * enumeration and enumerates again when they differ, which invalidates the slot and certificate
 * pointers handed out before. Callers therefore hold a QCertificate and go through getCertificate,
 * which finds slot and certificate again by their serials. Loading and unloading are reported to
 * Pkcs11Module, since the data tokens may use the same module.
 */
#include "Pkcs11Wrapper.h"

#include <dlfcn.h>

#include <memory>

#include <openssl/err.h>

#include "Config/Loggable.h"
#include "Pkcs11Module.h"
#include "Utilities/TextConversions.h"
#include "X509Certificate.h"

namespace TokenLib {
namespace {

// Listing and lookup share this test, so a certificate passed over by getAllCertificates is not
// returned by getCertificate either.
bool usable(const PKCS11_CERT& certificate)
{
    return certificate.label != nullptr && certificate.label[0] != '\0' && certificate.id != nullptr && certificate.id_len > 0 &&
           certificate.x509 != nullptr;
}

bool initialised(const PKCS11_SLOT& slot)
{
    return slot.token != nullptr && slot.token->initialized != 0;
}

} // namespace

Pkcs11Wrapper& Pkcs11Wrapper::instance()
{
    // Lives for the whole process and is never destroyed: at exit the module's own statics may
    // be gone already, so no unload may run then.
    static Pkcs11Wrapper* wrapper = new Pkcs11Wrapper();
    return *wrapper;
}

Pkcs11Wrapper::~Pkcs11Wrapper() { unloadPkcs11Library(); }

bool Pkcs11Wrapper::loadPkcs11Library(const std::wstring& path)
{
    if (path.empty()) {
        unloadPkcs11Library();
        return false;
    }
    if (mLoaded)
        unloadPkcs11Library();
    if (mContext == nullptr) {
        // A context left from a failed load is used again, since unloadPkcs11Library returns early
        // while mLoaded is false.
        mContext = PKCS11_CTX_new();
        if (mContext == nullptr)
            return false;
    }
    const std::string module = Utilities::to_utf8(path);
    if (PKCS11_CTX_load(mContext, module.c_str()) != 0) {
        ERR_clear_error();
        return false;
    }
    // The same function list libp11 uses, for the cheap checks of the slots.
    mModule = ::dlopen(module.c_str(), RTLD_NOW);
    // The dlopen above takes a reference of its own, given back by dlclose on unload. A failure
    // here does not fail the load, as libp11 works without mFunctions.
    auto getFunctionList =
        mModule != nullptr ? reinterpret_cast<CK_C_GetFunctionList>(::dlsym(mModule, "C_GetFunctionList")) : nullptr;
    if (getFunctionList == nullptr || getFunctionList(&mFunctions) != CKR_OK)
        mFunctions = nullptr;
    // Comes after the module is mapped: certificateModuleLoaded looks it up with RTLD_NOLOAD and
    // would otherwise get null.
    Pkcs11Module::instance().certificateModuleLoaded(module);
    mLoaded = true;
    return true;
}

void Pkcs11Wrapper::releaseSlots()
{
    if (mSlots != nullptr)
        PKCS11_release_all_slots(mContext, mSlots, mSlotCount);
    mSlots = nullptr;
    mSlotCount = 0;
    mPicture.clear();
}

void Pkcs11Wrapper::unloadPkcs11Library()
{
    if (!mLoaded)
        return;
    releaseSlots();
    PKCS11_CTX_unload(mContext);
    PKCS11_CTX_free(mContext);
    mContext = nullptr;
    mFunctions = nullptr;
    if (mModule != nullptr)
        ::dlclose(mModule);
    mModule = nullptr;
    mLoaded = false;
    // Must follow PKCS11_CTX_unload, which finalises the module: data tokens on the same module
    // get it initialised again here, and an earlier call would be undone.
    Pkcs11Module::instance().certificateModuleUnloaded();
}

// False means the slot list could not be read and the snapshot says nothing. A single token that
// does not answer is just left out, so to getSlots it looks removed and causes a new enumeration.
bool Pkcs11Wrapper::currentPicture(Picture& picture) const
{
    picture.clear();
    if (mFunctions == nullptr)
        return false;
    CK_ULONG count = 0;
    if (mFunctions->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK)
        return false;
    std::vector<CK_SLOT_ID> ids(count);
    if (mFunctions->C_GetSlotList(CK_TRUE, ids.data(), &count) != CKR_OK)
        return false;
    // The second call writes the real number into count, for example 2 after 3 when a token is
    // pulled in between; the unused zero id at the end must go.
    ids.resize(count);
    for (CK_SLOT_ID id : ids) {
        CK_TOKEN_INFO info{};
        if (mFunctions->C_GetTokenInfo(id, &info) != CKR_OK || (info.flags & CKF_TOKEN_INITIALIZED) == 0)
            continue;
        picture.emplace_back(id, std::string(reinterpret_cast<const char*>(info.serialNumber),
                                             sizeof info.serialNumber));
    }
    return true;
}

std::vector<PKCS11_SLOT*> Pkcs11Wrapper::getSlots()
{
    std::vector<PKCS11_SLOT*> slots;
    if (!mLoaded)
        return slots;
    // The array is enumerated again only when the tokens changed, so polling neither
    // allocates nor drops the sessions and logins of the tokens. A check that fails keeps the
    // array; without the function list every call enumerates.
    Picture picture;
    const bool known = currentPicture(picture);
    if (mSlots == nullptr || mFunctions == nullptr || (known && picture != mPicture)) {
        releaseSlots();
        if (PKCS11_enumerate_slots(mContext, &mSlots, &mSlotCount) != 0) {
            ERR_clear_error();
            mSlots = nullptr;
            mSlotCount = 0;
            return slots;
        }
        // Stored even when the check failed: the picture is then empty, so the next check that
        // succeeds and sees a token differs from it and enumerates once more.
        mPicture = std::move(picture);
        // Read/write sessions from the start: a read-only session of libp11 on a token would
        // keep the data tokens' security officer from logging in to it.
        for (unsigned int i = 0; i < mSlotCount; ++i)
            if (initialised(mSlots[i]))
                PKCS11_open_session(&mSlots[i], 1);
    }
    for (unsigned int i = 0; i < mSlotCount; ++i)
        if (initialised(mSlots[i]))
            slots.push_back(&mSlots[i]);
    return slots;
}

unsigned Pkcs11Wrapper::getTokensCount() { return static_cast<unsigned>(getSlots().size()); }

std::vector<QCertificate> Pkcs11Wrapper::getAllCertificates()
{
    std::vector<QCertificate> all;
    for (PKCS11_SLOT* slot : getSlots()) {
        PKCS11_CERT* certificates = nullptr;
        unsigned int count = 0;
        // A slot whose certificates cannot be listed hides no other.
        if (PKCS11_enumerate_certs(slot->token, &certificates, &count) != 0) {
            ERR_clear_error();
            continue;
        }
        for (unsigned int i = 0; i < count; ++i) {
            if (!usable(certificates[i]))
                continue;
            const std::string serial = pki::X509Certificate::getSerialNumber(certificates[i].x509);
            if (!serial.empty())
                all.push_back({slot, slot->token->serialnr != nullptr ? slot->token->serialnr : "", serial});
        }
    }
    return all;
}

// Searches the array as it stands, without a refresh. If two tokens report the same serial the
// first slot wins, and a token without a serial is never matched.
bool Pkcs11Wrapper::resolve(QCertificate& certificate) const
{
    for (unsigned int i = 0; mLoaded && i < mSlotCount; ++i) {
        PKCS11_SLOT& slot = mSlots[i];
        if (initialised(slot) && slot.token->serialnr != nullptr && certificate.tokenSerial == slot.token->serialnr) {
            certificate.slot = &slot;
            return true;
        }
    }
    certificate.slot = nullptr;
    return false;
}

// The result points into libp11's data for the slot, so the caller does not free it and must not
// use it after releaseSlots.
PKCS11_CERT* Pkcs11Wrapper::getCertificate(QCertificate& certificate)
{
    if (!resolve(certificate))
        return nullptr;
    PKCS11_CERT* certificates = nullptr;
    unsigned int count = 0;
    if (PKCS11_enumerate_certs(certificate.slot->token, &certificates, &count) != 0) {
        ERR_clear_error();
        return nullptr;
    }
    for (unsigned int i = 0; i < count; ++i)
        if (usable(certificates[i]) && pki::X509Certificate::getSerialNumber(certificates[i].x509) == certificate.serial)
            return &certificates[i];
    return nullptr;
}

bool Pkcs11Wrapper::openRWSession(PKCS11_SLOT* slot)
{
    return slot != nullptr && PKCS11_open_session(slot, 1) == 0;
}

bool Pkcs11Wrapper::login(PKCS11_SLOT* slot, const std::string& pin)
{
    if (slot == nullptr)
        return false;
    int loggedIn = 0;
    if (PKCS11_is_logged_in(slot, 0, &loggedIn) != 0)
        return false;
    if (loggedIn != 0)
        return true;
    const bool done = PKCS11_login(slot, 0, pin.c_str()) == 0;
    // A refused PIN leaves entries in OpenSSL's error queue of this thread, where a later,
    // unrelated check would pick them up.
    ERR_clear_error();
    return done;
}

bool Pkcs11Wrapper::logout(PKCS11_SLOT* slot) { return slot != nullptr && PKCS11_logout(slot) == 0; }

EVP_PKEY* Pkcs11Wrapper::privateKey(PKCS11_CERT* certificate)
{
    if (certificate == nullptr)
        return nullptr;
    PKCS11_KEY* key = PKCS11_find_key(certificate);
    if (key == nullptr)
        return nullptr;
    return PKCS11_get_private_key(key);
}

CMS_ContentInfo* Pkcs11Wrapper::sign(PKCS11_CERT* certificate, const char* data, const std::vector<X509*>& chain,
                                     unsigned flags)
{
    if (certificate == nullptr || data == nullptr)
        return nullptr;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(privateKey(certificate), EVP_PKEY_free);
    if (!key)
        return nullptr;
    // Length -1 makes OpenSSL use strlen, so data must end in a zero byte and only the text before
    // the first one is signed.
    std::unique_ptr<BIO, decltype(&BIO_free)> input(BIO_new_mem_buf(data, -1), BIO_free);
    if (!input)
        return nullptr;
    // Frees the stack but not its certificates: the chain stays the caller's, and CMS_sign takes
    // references of its own.
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)>
        stack(sk_X509_new_null(), [](STACK_OF(X509)* s) { sk_X509_free(s); });
    if (!stack)
        return nullptr;
    for (X509* link : chain)
        sk_X509_push(stack.get(), link);
    return CMS_sign(certificate->x509, key.get(), stack.get(), input.get(), flags);
}

} // namespace TokenLib
