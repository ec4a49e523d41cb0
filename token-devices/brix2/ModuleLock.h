#pragma once

#include <string>

#include "Brix2Environment.h"

namespace Brix2 {

// The cross-process claim on one module: an open-file-description lock on the file
// "BrixModuleService<number>" in the lock directory. The kernel frees the claim of a holder
// that dies; the file stays in place.
class ModuleLock
{
public:
    explicit ModuleLock(const Brix2Environment& environment);
    ~ModuleLock();
    ModuleLock(const ModuleLock&) = delete;
    ModuleLock& operator=(const ModuleLock&) = delete;

    // Opens (creating with mode 0660) the lock file of a module; 0 or the system error.
    int open(int number);
    // Waits up to the lock wait for the claim; 0, ETIMEDOUT or the system error.
    int lock();
    // Gives up the claim this object holds; 0 or the system error.
    int unlock();
    void close();

    bool isOpen() const { return mFd >= 0; }
    bool isLocked() const { return mLocked; }

private:
    int setLock(short type);

    const Brix2Environment& mEnvironment;
    int mFd = -1;
    bool mLocked = false;
};

} // namespace Brix2
