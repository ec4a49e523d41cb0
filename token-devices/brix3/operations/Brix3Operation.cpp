#include "operations/Brix3Operation.h"

#include "library/Brix3Library.h"

namespace Brix3 {

Brix3Operation::Brix3Operation(DeviceContext* context) : mContext(context), mStatus(ValidateDeviceContext(context, true))
{
    if (mStatus == kSuccess) {
        mStatus = SCLock(context);
        mLocked = mStatus == kSuccess;
    }
}

Brix3Operation::~Brix3Operation()
{
    if (mLocked) {
        SCUnlock(mContext);
    }
}

} // namespace Brix3
