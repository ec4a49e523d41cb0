#include "app/ConsoleSecret.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <istream>

namespace quilox
{
namespace
{
struct termios savedTerminal;
volatile sig_atomic_t terminalSaved = 0;
constexpr int kStopSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

extern "C" void restoreEchoAndStop(int signal)
{
    if (terminalSaved)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Echo off for its lifetime; the stop signals restore it on their way.
class EchoOff
{
public:
    EchoOff()
    {
        if (::tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
            return;
        struct sigaction action{};
        action.sa_handler = restoreEchoAndStop;
        sigemptyset(&action.sa_mask);
        for (unsigned i = 0; i < 4; ++i)
            ::sigaction(kStopSignals[i], &action, &mOldActions[i]);
        sigset_t stops;
        sigemptyset(&stops);
        for (int s : kStopSignals)
            sigaddset(&stops, s);
        ::pthread_sigmask(SIG_UNBLOCK, &stops, &mOldMask);
        terminalSaved = 1;
        struct termios quiet = savedTerminal;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        mActive = true;
    }
    ~EchoOff()
    {
        if (!mActive)
            return;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        ::pthread_sigmask(SIG_SETMASK, &mOldMask, nullptr);
        terminalSaved = 0;
        for (unsigned i = 0; i < 4; ++i)
            ::sigaction(kStopSignals[i], &mOldActions[i], nullptr);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    bool mActive = false;
    struct sigaction mOldActions[4];
    sigset_t mOldMask;
};
} // namespace

bool readSecretWord(std::istream& in, std::string& word)
{
    EchoOff quiet;
    return static_cast<bool>(in >> word);
}
} // namespace quilox
