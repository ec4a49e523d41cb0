#pragma once

#include <string>

namespace quilox
{
// Runs a command line in the background as "/bin/sh -c TEXT", the text unchanged. The command
// runs in a grandchild of its own session that init reaps: the caller neither waits for it nor
// leaves a zombie. Standard input is /dev/null; no descriptor but the standard output and
// error reaches it. Returns false when it could not be started.
class BackgroundCommand
{
public:
    static bool run(const std::string& text);
};
} // namespace quilox
