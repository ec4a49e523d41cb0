#pragma once

#include <iosfwd>
#include <optional>
#include <vector>

namespace quilox
{
// The client's start in the background ("--daemon"). The program forks at once, before any
// thread: the background process detaches (new session, umask 027, working folder "/",
// standard input and output on /dev/null) and keeps its standard error on a pipe to the
// foreground process until its start is over; the foreground process shows what came through
// the pipe on its own standard error and ends with the start's outcome: 0 once the background
// process reports that its start went on (started()), else the background process's exit status.
class DaemonStart
{
public:
    // Takes "--daemon" out of the arguments (a list ending in a null pointer). In the
    // foreground process the status to end with; none in the background process, and when
    // the arguments do not ask for the background.
    static std::optional<int> begin(std::vector<char*>& arguments, std::ostream& err);
    // In the background process: the start went on; standard error goes to /dev/null from
    // now on. Does nothing elsewhere and when called again.
    static void started();

private:
    static int relay(int pipe, int child, std::ostream& err);
};
} // namespace quilox
