#include "Pkcs11Module.h"

#include <dlfcn.h>

#include "Config/Loggable.h"
#include "Pkcs11Result.h"
#include "TokenExceptions.h"

namespace TokenLib {
namespace {

constexpr unsigned maxSlots = 255;

} // namespace

Pkcs11Module& Pkcs11Module::instance()
{
    // Never destroyed: the wrapper and the tokens may still reach it while statics go.
    static Pkcs11Module* module = new Pkcs11Module();
    return *module;
}

CK_RV Pkcs11Module::load(const std::string& path)
{
    free();
    void* handle = ::dlopen(path.c_str(), RTLD_NOW);
    if (handle == nullptr)
        return CKR_FUNCTION_FAILED;
    auto getFunctionList = reinterpret_cast<CK_C_GetFunctionList>(::dlsym(handle, "C_GetFunctionList"));
    if (getFunctionList == nullptr) {
        ::dlclose(handle);
        return CKR_FUNCTION_FAILED;
    }
    CK_FUNCTION_LIST* functions = nullptr;
    CK_RV rv = getFunctionList(&functions);
    if (rv != CKR_OK || functions == nullptr) {
        ::dlclose(handle);
        return rv != CKR_OK ? rv : CKR_FUNCTION_FAILED;
    }
    rv = functions->C_Initialize(nullptr);
    if (rv != CKR_OK && rv != CKR_CRYPTOKI_ALREADY_INITIALIZED) {
        ::dlclose(handle);
        return rv;
    }
    // Already initialised: libp11 holds it for the certificate tokens and finalises it.
    mInitialisedHere = rv == CKR_OK;
    mHandle = handle;
    mFunctions = functions;
    return CKR_OK;
}

void Pkcs11Module::free()
{
    if (mFunctions != nullptr && mInitialisedHere && mHandle != mCertificateHandle)
        mFunctions->C_Finalize(nullptr);
    mFunctions = nullptr;
    mInitialisedHere = false;
    mSlotIDs.clear();
    // The module stays mapped: libp11 or a later load may still use it.
    mHandle = nullptr;
}

CK_FUNCTION_LIST& Pkcs11Module::functions() const
{
    if (mFunctions == nullptr)
        throw TokenException("No PKCS#11 module is loaded", CKR_CRYPTOKI_NOT_INITIALIZED);
    return *mFunctions;
}

CK_RV Pkcs11Module::refreshSlots(unsigned& count)
{
    count = 0;
    mSlotIDs.clear();
    CK_ULONG size = 0;
    CK_RV rv = functions().C_GetSlotList(CK_TRUE, nullptr, &size);
    if (rv != CKR_OK)
        return rv;
    std::vector<CK_SLOT_ID> present(size);
    rv = functions().C_GetSlotList(CK_TRUE, present.data(), &size);
    if (rv != CKR_OK)
        return rv;
    present.resize(size);
    for (CK_SLOT_ID slot : present) {
        // Readers show slots without an initialised token; a slot that fails hides no other.
        CK_TOKEN_INFO info{};
        if (functions().C_GetTokenInfo(slot, &info) != CKR_OK || (info.flags & CKF_TOKEN_INITIALIZED) == 0)
            continue;
        if (mSlotIDs.size() == maxSlots) {
            quilox::Loggable::printLogInFile(spdlog::level::warn,
                                             "More than 255 PKCS#11 tokens: only the first 255 are used");
            break;
        }
        mSlotIDs.push_back(slot);
    }
    count = static_cast<unsigned>(mSlotIDs.size());
    return CKR_OK;
}

std::string Pkcs11Module::tokenSerial(CK_SLOT_ID slot) const
{
    CK_TOKEN_INFO info{};
    Pkcs11Result::verify(functions().C_GetTokenInfo(slot, &info));
    return std::string(reinterpret_cast<const char*>(info.serialNumber), sizeof info.serialNumber);
}

void Pkcs11Module::certificateModuleLoaded(const std::string& path)
{
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    mCertificateHandle = handle;
    if (handle != nullptr)
        ::dlclose(handle);
}

void Pkcs11Module::certificateModuleUnloaded()
{
    void* was = mCertificateHandle;
    mCertificateHandle = nullptr;
    if (mFunctions == nullptr || was != mHandle || mInitialisedHere)
        return;
    // libp11 finalised the module the data tokens still use: they hold it alone now.
    const CK_RV rv = mFunctions->C_Initialize(nullptr);
    mInitialisedHere = rv == CKR_OK || rv == CKR_CRYPTOKI_ALREADY_INITIALIZED;
}

} // namespace TokenLib
