/*
 * Carries a code or a method choice from the user interface to the waiting connection through
 * one-shot promises. An open call makes a promise with its future, a wait call takes the future
 * and blocks on it, and a give or cancel call completes the promise and closes the question.
 */
#include "secondfactor/MfaAnswers.h"

namespace quilox
{
namespace
{
template <typename T>
T take(std::future<T>& future, std::chrono::milliseconds wait)
{
    // A future never opened, or already taken by an earlier wait, is not valid and gives the empty
    // value at once.
    if (!future.valid() || future.wait_for(wait) != std::future_status::ready)
        return T{};
    return future.get();
}
} // namespace

void MfaAnswers::openOtp()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mOtp.emplace();
    mOtpFuture = mOtp->get_future();
}

void MfaAnswers::openChoice()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mChoice.emplace();
    mChoiceFuture = mChoice->get_future();
}

std::string MfaAnswers::waitOtp(std::chrono::milliseconds wait)
{
    std::future<std::string> future;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Moved out so that the wait runs without mMutex, which giveOtp and cancel need to end it.
        future = std::move(mOtpFuture);
    }
    std::string code = take(future, wait);
    std::lock_guard<std::mutex> lock(mMutex);
    // After a timeout the promise is still open; closing it makes a late giveOtp return false.
    mOtp.reset();
    return code;
}

MfaMethodOrOtp MfaAnswers::waitChoice(std::chrono::milliseconds wait)
{
    std::future<MfaMethodOrOtp> future;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        future = std::move(mChoiceFuture);
    }
    MfaMethodOrOtp answer = take(future, wait);
    std::lock_guard<std::mutex> lock(mMutex);
    mChoice.reset();
    return answer;
}

bool MfaAnswers::giveOtp(const std::string& code)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mOtp)
        return false;
    mOtp->set_value(code);
    mOtp.reset();
    return true;
}

bool MfaAnswers::giveChoice(const MfaMethodOrOtp& answer)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mChoice)
        return false;
    mChoice->set_value(answer);
    mChoice.reset();
    return true;
}

void MfaAnswers::cancel()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mOtp)
        mOtp->set_value(std::string());
    if (mChoice)
        mChoice->set_value(MfaMethodOrOtp{});
    mOtp.reset();
    mChoice.reset();
}
} // namespace quilox
