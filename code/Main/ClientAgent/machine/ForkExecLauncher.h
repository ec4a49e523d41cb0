#pragma once

#include "machine/ProgramLauncher.h"

namespace quilox {

// Starts a program as the given user: its groups, a fixed search path and a clean
// environment, working folder "/", standard streams on /dev/null and no other
// descriptor of the agent. A name without "/" is looked up in the fixed path.
// Ended children are reaped by the SIGCHLD handler (ChildReaper).
class ForkExecLauncher : public ProgramLauncher {
public:
    static constexpr const char* SEARCH_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

    ForkExecLauncher();
    // Throws std::runtime_error "Pipe failed", "Fork failed: TEXT[NUMBER]" or, when the
    // child could not become the user or run the program, "TEXT[NUMBER]".
    void launch(const std::string& name, const ProcessOwner& owner) override;
};

}  // namespace quilox
