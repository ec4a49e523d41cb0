#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "secondfactor/MfaAnswers.h"

namespace quilox
{
// The console's second-factor questions: asks on the terminal for a code or a method and hands
// the answer to the waiting connection. Each question is read on a thread of its own, so a stop
// never waits on the terminal. Without a terminal every question is cancelled.
class ConsoleMfaPrompt
{
public:
    // input: the terminal's descriptor (not owned); one that is not a terminal cancels.
    ConsoleMfaPrompt(std::shared_ptr<MfaAnswers> answers, int input, std::ostream& out);
    ~ConsoleMfaPrompt();
    ConsoleMfaPrompt(const ConsoleMfaPrompt&) = delete;
    ConsoleMfaPrompt& operator=(const ConsoleMfaPrompt&) = delete;

    void askCode(std::uint8_t zone, const std::string& method, const std::string& phoneNumber,
                 std::uint32_t seconds);
    void askMethodOrCode(std::uint8_t zone, const std::vector<std::string>& methods);
    void announcePush(std::uint8_t zone);
    void registrationNeedsGraphicalInterface();

private:
    void ask(const std::string& question, bool choice, std::vector<std::string> methods);
    bool readLine(std::string& line);
    void print(const std::string& text);

    std::shared_ptr<MfaAnswers> mAnswers;
    int mInput;
    std::ostream& mOut;
    std::mutex mOutMutex;
    std::mutex mAskMutex;
    std::atomic<bool> mStop{false};
    std::thread mReader;
};
} // namespace quilox
