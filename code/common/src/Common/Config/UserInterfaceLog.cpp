/*
 * Keeps one process-wide receiver in an atomic pointer, so installing and fetching it need no
 * lock.
 */
#include "Config/UserInterfaceLog.h"

#include <atomic>

namespace quilox
{
namespace
{
std::atomic<UserInterfaceLogFunction> receiver{nullptr};
}

void setUserInterfaceLog(UserInterfaceLogFunction function)
{
    receiver.store(function);
}

UserInterfaceLogFunction userInterfaceLog()
{
    return receiver.load();
}
} // namespace quilox
