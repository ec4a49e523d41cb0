// The library's start and end: CryptoPluginInit and CryptoPluginFini.
#include <cstdlib>
#include <cstring>

#include "plugins/PluginLoader.h"
#include "registry/LibraryState.h"

extern "C" {

// Starts with CryptoPluginFini so that a repeated call begins from an empty library; its result is
// ignored because on a first call it only says that nothing was initialized.
int32_t CryptoPluginInit(void) {
    (void)CryptoPluginFini();

    auto* info = static_cast<CryptoPluginInfo*>(std::calloc(1, sizeof(CryptoPluginInfo)));
    if (info == nullptr) {
        return CRYPTO_CANNOT_ADD_STATIC;
    }
    info->format = 4;
    std::strncpy(info->name, "CryptoLibrary", sizeof(info->name) - 1);
    info->head = nullptr;
    // The semaphore starts at 1, so one holder can take it at a time. pCryptoPluginInfo is still
    // null here, so a failure leaves the library uninitialized.
    if (sem_init(&al_sem, 0, 1) != 0) {
        std::free(info);
        return CRYPTO_CANNOT_ADD_STATIC;
    }
    pCryptoPluginInfo = info;
    pheader_state_list = nullptr;
    return CryptoAddStaticAlgorithms() == CRYPTO_SUCCESS ? CRYPTO_SUCCESS
                                                         : CRYPTO_CANNOT_ADD_STATIC;
}

int32_t CryptoPluginFini(void) {
    if (pCryptoPluginInfo == nullptr) {
        return CRYPTO_NOT_INITIALIZED;
    }
    // Handles are closed before the plugins are unloaded, while the functions behind them can
    // still be called.
    while (pheader_state_list != nullptr) {
        CryptoState* first = pheader_state_list;
        if (CryptoClose(first) == CRYPTO_INVALID_HANDLE) {
            break;  // cannot happen: the head is always listed
        }
    }
    crlib::unloadAllPlugins();
    std::free(pCryptoPluginInfo);
    pCryptoPluginInfo = nullptr;
    sem_destroy(&al_sem);
    return CRYPTO_SUCCESS;
}

}  // extern "C"
