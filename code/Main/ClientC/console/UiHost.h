#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>

#include <memory>

#include "secondfactor/ConsoleMfaPrompt.h"
#include "notices/IUserInterfaceHost.h"
#include "console/ZoneActivity.h"

namespace quilox
{
// The console host: prints log notices and the "connected" notice, and asks the program to end
// once no zone is connecting or connected any more (ZoneActivity keeps each zone's state).
class UiHost : public IUserInterfaceHost
{
public:
    UiHost(std::function<void()> terminate, std::ostream& out);
    // Also asks the second-factor questions on the terminal input (a descriptor, not owned) and
    // hands the answers over; without a terminal each question is cancelled.
    UiHost(std::function<void()> terminate, std::ostream& out, std::shared_ptr<MfaAnswers> answers, int input);

    void sendMessage(void* payload, unsigned id) override;
    std::uint8_t activeZones() const;

private:
    std::function<void()> mTerminate;
    std::ostream& mOut;
    mutable std::mutex mMutex;
    ZoneActivity mZones;
    std::unique_ptr<ConsoleMfaPrompt> mPrompt;
};
} // namespace quilox
