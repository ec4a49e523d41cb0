/*
 * Defines the process-wide registry pointer, handle list head and semaphore, plus the scoped lock,
 * whose wait restarts when a signal interrupts it.
 */
#include "registry/LibraryState.h"

#include <cerrno>

extern "C" {

CryptoPluginInfo* pCryptoPluginInfo = nullptr;
CryptoState* pheader_state_list = nullptr;
sem_t al_sem;

int32_t GetCryptoLibVersion(void) { return CRYPTO_LIBRARY_VERSION; }

}  // extern "C"

namespace crlib {

ListLock::ListLock() {
    while (sem_wait(&al_sem) != 0 && errno == EINTR) {
    }
}

ListLock::~ListLock() { sem_post(&al_sem); }

bool libraryInitialized() { return pCryptoPluginInfo != nullptr; }

}  // namespace crlib
