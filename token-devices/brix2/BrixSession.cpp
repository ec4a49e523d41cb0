#include "BrixSession.h"

#include <cerrno>
#include <fcntl.h>

#include "BrixCodes.h"
#include "BrixHID.h"

namespace Brix2 {

int openModuleNode(const Brix2Environment& environment, int number)
{
    std::string path = environment.deviceDirectory;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += "hidraw" + std::to_string(number);
    const int fd = environment.sys->open(path, O_RDWR);
    if (fd < 0)
        return errno ? -errno : -EIO;
    HidrawInfo info;
    if (environment.sys->rawInfo(fd, info) != 0) {
        const int error = errno ? errno : EIO;
        environment.sys->close(fd);
        return -error;
    }
    if (info.vendor != kVendor || info.product != kProduct) {
        environment.sys->close(fd);
        return -ENODEV;
    }
    return fd;
}

BrixSession::~BrixSession()
{
    if (mActive)
        end(0);
}

int BrixSession::begin()
{
    if (mObject.index < 0)
        return kOpenFailed;
    mObject.busy = true;
    if (const int error = mObject.lock.lock()) {
        mObject.busy = false;
        return error;
    }
    const int fd = openModuleNode(mObject.env, mObject.index);
    if (fd < 0) {
        mObject.lock.unlock();
        mObject.busy = false;
        return -fd;
    }
    mObject.fd = fd;
    mTransport = std::make_unique<HidTransport>(mObject.env, fd);
    mActive = true;
    return 0;
}

int BrixSession::end(int result)
{
    if (!mActive)
        return result;
    mActive = false;
    mTransport.reset();
    mObject.env.sys->close(mObject.fd);
    mObject.fd = -1;
    const int error = mObject.lock.unlock();
    mObject.env.sys->pause(std::chrono::microseconds(5));
    mObject.busy = false;
    return result != 0 ? result : error;
}

} // namespace Brix2
