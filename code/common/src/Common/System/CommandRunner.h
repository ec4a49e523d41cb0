#pragma once

#include <string>

// Runs a shell command line and returns what it printed.
//
// Only for fixed command lines written in this code base: the text is handed to
// /bin/sh as it stands, so it must never hold anything that comes from outside
// (a user, a file, a peer).
class CommandRunner
{
public:
    // Standard output and standard error together, without one final line feed.
    // Throws std::runtime_error when the command cannot be started, is ended by a
    // signal or exits with a non-zero status. `flag` is not used.
    static std::string run(const std::string& command, bool flag);
};
