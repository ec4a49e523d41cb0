// Process-wide state of the library: the registry lock and the handle list.
#ifndef CRYPTO_LIBRARY_STATE_H
#define CRYPTO_LIBRARY_STATE_H

#include <semaphore.h>

#include "CryptoLibrary.h"

extern "C" {
// Binary semaphore guarding the registry and the handle list.
extern sem_t al_sem;
}

namespace crlib {

// Holds al_sem for its lifetime.
class ListLock {
public:
    ListLock();
    ~ListLock();
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;
};

bool libraryInitialized();

}  // namespace crlib

#endif
