#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>

#include "IUserInterfaceHost.h"

namespace quilox
{
// The console host: prints log notices and the "connected" notice, and asks the program to end
// once no zone is connecting or connected any more. A zone's repeated notices count once: a
// second "connecting" of a zone that already counts, or a "disconnected" of one that does not,
// changes nothing.
class UiHost : public IUserInterfaceHost
{
public:
    UiHost(std::function<void()> terminate, std::ostream& out);

    void sendMessage(void* payload, unsigned id) override;
    std::uint8_t activeZones() const;

private:
    std::function<void()> mTerminate;
    std::ostream& mOut;
    mutable std::mutex mMutex;
    // One bit per zone unit (0..7) that is connecting or connected.
    std::uint16_t mZones = 0;
};
} // namespace quilox
