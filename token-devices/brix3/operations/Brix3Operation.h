#pragma once

#include "library/Brix3Context.h"
#include "status/Brix3Codes.h"

namespace Brix3 {

// One operation of the library under the module lock: the context is checked open, the lock
// taken, and released when the object leaves the scope.
class Brix3Operation
{
public:
    explicit Brix3Operation(DeviceContext* context);
    ~Brix3Operation();
    Brix3Operation(const Brix3Operation&) = delete;
    Brix3Operation& operator=(const Brix3Operation&) = delete;

    // 0 when the operation may go on, else the status to return.
    Status status() const { return mStatus; }

private:
    DeviceContext* mContext;
    Status mStatus;
    bool mLocked = false;
};

// 0 when a card answer means success (0x9000), else the answer unchanged.
inline Status result(Status status)
{
    return status == kCardSuccess ? kSuccess : status;
}

} // namespace Brix3
