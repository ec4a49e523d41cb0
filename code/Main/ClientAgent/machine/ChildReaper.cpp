#include "machine/ChildReaper.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>

namespace quilox {
namespace {

void reap(int) {
    const int saved = errno;
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    errno = saved;
}

}  // namespace

bool ChildReaper::install() {
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = reap;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
        installed = ::sigaction(SIGCHLD, &action, nullptr) == 0;
    });
    return installed;
}

}  // namespace quilox
