#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <string>

namespace quilox
{
// The user's answer to a method-or-code question: a method name (kind 0) or a typed code (kind 1).
struct MfaMethodOrOtp
{
    static constexpr int kMethod = 0;
    static constexpr int kCode = 1;
    int kind = kMethod;
    std::string text;
};

// The two one-shot promises through which the user interface answers a second-factor question.
// The connection thread opens the promise before it posts the question, so an answer that comes
// at once is kept. An answer with no open question is dropped. cancel completes an open promise
// with the empty answer, which the handler reads as a cancelled login.
class MfaAnswers
{
public:
    void openOtp();
    void openChoice();
    // Waits for the answer opened before; empty after cancel or once wait has passed.
    std::string waitOtp(std::chrono::milliseconds wait);
    MfaMethodOrOtp waitChoice(std::chrono::milliseconds wait);

    // False when no question is open.
    bool giveOtp(const std::string& code);
    bool giveChoice(const MfaMethodOrOtp& answer);
    void cancel();

private:
    std::mutex mMutex;
    std::optional<std::promise<std::string>> mOtp;
    std::future<std::string> mOtpFuture;
    std::optional<std::promise<MfaMethodOrOtp>> mChoice;
    std::future<MfaMethodOrOtp> mChoiceFuture;
};
} // namespace quilox
