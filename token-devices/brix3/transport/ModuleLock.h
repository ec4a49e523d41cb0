#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace Brix3 {

// A system-wide lock on one file of the lock folder, held through an open-file-description
// lock: each object is its own description, so two objects conflict even within one process,
// and the kernel frees the lock of a holder that dies. The file is never removed.
class ModuleLock
{
public:
    ModuleLock() = default;
    ~ModuleLock();
    ModuleLock(const ModuleLock&) = delete;
    ModuleLock& operator=(const ModuleLock&) = delete;

    // Opens (creating with mode 0666) "<folder>/<name>"; 0 or an error number.
    int open(const std::string& folder, const std::string& name);
    bool isOpen() const { return mFd >= 0; }
    // Waits up to `wait` for the lock; gives up early when `abandon` returns true.
    // 0, ETIMEDOUT, ECANCELED or an error number.
    int lock(std::chrono::milliseconds wait, const std::function<bool()>& abandon = {});
    // 0, or an error number (EPERM when this object does not hold it).
    int unlock();
    bool held() const { return mHeld; }
    void close();

private:
    int mFd = -1;
    std::atomic<bool> mHeld{false};
};

} // namespace Brix3
