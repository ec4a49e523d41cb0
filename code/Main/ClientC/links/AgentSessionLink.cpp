/*
 * Supplies the default way to restart the agent service, a systemctl child process, and runs
 * whichever restart the link was built with.
 */
#include "links/AgentSessionLink.h"

#include <sys/wait.h>

#include "Config/LogRouter.h"
#include "System/ChildProcess.h"

namespace quilox
{
namespace
{
void restartWithSystemctl()
{
    const detail::ChildRun run = detail::runChild({"/usr/bin/systemctl", "restart", "quilox-agent"}, true);
    // The exit code means something only after a successful wait and a normal exit, so the checks
    // run in this order.
    if (!run.started || !run.waited || !WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0)
        writeLogLine(spdlog::level::err, "Restarting the agent service failed: " + run.output);
}
} // namespace

AgentSessionLink::AgentSessionLink(std::shared_ptr<AgentThreadManager> watchdog, Restart restart)
    : mWatchdog(std::move(watchdog)), mRestart(restart ? std::move(restart) : Restart(restartWithSystemctl))
{
}

void AgentSessionLink::restartAgentService()
{
    mRestart();
}
} // namespace quilox
