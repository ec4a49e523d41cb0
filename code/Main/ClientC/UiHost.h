#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>

#include <memory>

#include "ConsoleMfaPrompt.h"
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
    // Also asks the second-factor questions on the terminal input (a descriptor, not owned) and
    // hands the answers over; without a terminal each question is cancelled.
    UiHost(std::function<void()> terminate, std::ostream& out, std::shared_ptr<MfaAnswers> answers, int input);

    void sendMessage(void* payload, unsigned id) override;
    std::uint8_t activeZones() const;

private:
    std::function<void()> mTerminate;
    std::ostream& mOut;
    mutable std::mutex mMutex;
    // One bit per zone unit (0..7) that is connecting or connected.
    std::uint16_t mZones = 0;
    std::unique_ptr<ConsoleMfaPrompt> mPrompt;
};
} // namespace quilox
