/*
 * Asks for the second factor on a terminal and passes the answer to the shared MfaAnswers. The ask
 * functions return at once: a reader thread polls the terminal, delivers the line and wipes it. A
 * new question or the destructor first stops and joins the reader before it, so two readers never
 * compete for the input. An empty answer stands for a canceled login.
 */
#include "secondfactor/ConsoleMfaPrompt.h"

#include <poll.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <cerrno>

namespace quilox
{
namespace
{
const char* const kCanceled = "Login canceled by user.";

void wipe(std::string& text)
{
    // OPENSSL_cleanse overwrites the text in a way the optimizer does not drop; clear() alone
    // would leave the characters in memory.
    if (!text.empty())
        OPENSSL_cleanse(&text[0], text.size());
    text.clear();
}
} // namespace

ConsoleMfaPrompt::ConsoleMfaPrompt(std::shared_ptr<MfaAnswers> answers, int input, std::ostream& out)
    : mAnswers(std::move(answers)), mInput(input), mOut(out)
{
}

ConsoleMfaPrompt::~ConsoleMfaPrompt()
{
    // The flag is set before the join; the reader sees it within about 100 ms, its poll timeout.
    // Destroying a thread that is still joinable would end the program.
    mStop = true;
    if (mReader.joinable())
        mReader.join();
}

void ConsoleMfaPrompt::print(const std::string& text)
{
    // The caller's thread and the reader both print, so the lock keeps lines whole.
    std::lock_guard<std::mutex> lock(mOutMutex);
    mOut << text << std::endl;
}

void ConsoleMfaPrompt::askCode(std::uint8_t zone, const std::string& method, const std::string& phoneNumber,
                               std::uint32_t seconds)
{
    std::string question = "[" + std::to_string(zone) + "] Enter the " + method + " code";
    if (!phoneNumber.empty())
        question += " sent to " + phoneNumber;
    // Zero seconds means no hint; 30 adds " (a new code after 30 s)".
    if (seconds != 0)
        question += " (a new code after " + std::to_string(seconds) + " s)";
    ask(question + ":", false, {});
}

void ConsoleMfaPrompt::askMethodOrCode(std::uint8_t zone, const std::vector<std::string>& methods)
{
    std::string question = "[" + std::to_string(zone) + "] Choose the second-factor method";
    // Numbers start at 1 for the user; the reader subtracts 1 when it picks from the same list.
    for (std::size_t i = 0; i < methods.size(); ++i)
        question += (i == 0 ? ": " : ", ") + std::to_string(i + 1) + " " + methods[i];
    ask(question + "; or enter a code:", true, methods);
}

void ConsoleMfaPrompt::announcePush(std::uint8_t zone)
{
    print("[" + std::to_string(zone) + "] Please accept the push notification sent to your phone.");
}

void ConsoleMfaPrompt::registrationNeedsGraphicalInterface()
{
    print("The phone registration shows a QR code, which needs the graphical interface. " + std::string(kCanceled));
}

void ConsoleMfaPrompt::ask(const std::string& question, bool choice, std::vector<std::string> methods)
{
    std::lock_guard<std::mutex> lock(mAskMutex);
    // Only one question is open at a time: a reader still waiting belongs to a question gone.
    if (mReader.joinable())
    {
        mStop = true;
        mReader.join();
        // Reset only after the join: earlier, the old reader might miss the stop, and left set, it
        // would end the next reader at once.
        mStop = false;
    }
    // Without a terminal no reader is started; the empty answer is given right away, so the
    // question does not stay open.
    if (mInput < 0 || !::isatty(mInput))
    {
        print(question);
        print(kCanceled);
        if (choice)
            mAnswers->giveChoice(MfaMethodOrOtp{});
        else
            mAnswers->giveOtp(std::string());
        return;
    }
    print(question);
    // The thread owns its copy of the methods, since the caller's list may be gone by the time the
    // user answers.
    mReader = std::thread([this, choice, methods = std::move(methods)] {
        std::string line;
        // A failed read may leave part of a line, which must not pass as an answer.
        if (!readLine(line))
            wipe(line);
        if (line.empty())
            print(kCanceled);
        if (!choice)
        {
            mAnswers->giveOtp(line);
        }
        else
        {
            MfaMethodOrOtp answer;
            std::size_t number = 0;
            // At most two digits count as a list number, which also keeps stoul in range. With
            // three methods, "2" picks the second, "7" cancels and "123456" is taken as a code.
            const bool numeric = !line.empty() && line.size() <= 2 &&
                                 line.find_first_not_of("0123456789") == std::string::npos;
            if (numeric)
                number = std::stoul(line);
            // A short number names a method of the list; one outside the list cancels.
            if (numeric && number >= 1 && number <= methods.size())
                answer = MfaMethodOrOtp{MfaMethodOrOtp::kMethod, methods[number - 1]};
            else if (numeric)
                print(kCanceled);
            else if (!line.empty())
                answer = MfaMethodOrOtp{MfaMethodOrOtp::kCode, line};
            mAnswers->giveChoice(answer);
            wipe(answer.text);
        }
        wipe(line);
    });
}

bool ConsoleMfaPrompt::readLine(std::string& line)
{
    while (!mStop)
    {
        // The short timeout lets the loop look at mStop; a blocking read would hold up the join
        // until a key is pressed.
        pollfd in{mInput, POLLIN, 0};
        const int ready = ::poll(&in, 1, 100);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        char c = 0;
        // Reads one byte at a time without a buffer, so nothing after the line end is consumed and
        // poll() sees all that is left.
        const ssize_t n = ::read(mInput, &c, 1);
        if (n <= 0)
            return false;
        if (c == '\n' || c == '\r')
        {
            const auto first = line.find_first_not_of(" \t");
            // Trims both ends but not the middle: "  12 34 " gives "12 34", and a line of blanks
            // becomes empty, which cancels.
            line = first == std::string::npos ? std::string() : line.substr(first, line.find_last_not_of(" \t") - first + 1);
            return true;
        }
        line.push_back(c);
        // A line of 256 bytes is still accepted; the next byte ends the read as a failure.
        if (line.size() > 256)
            return false;
    }
    return false;
}
} // namespace quilox
