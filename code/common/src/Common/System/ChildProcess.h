#pragma once

#include <string>
#include <vector>

namespace quilox
{
namespace detail
{

// Outcome of running a program to its end.
struct ChildRun
{
    bool started = false;    // false: the program could not be started
    bool waited = false;     // false: its exit status could not be collected
    int status = 0;          // as from waitpid
    std::string output;      // everything it wrote to standard output
};

// Runs argv[0] (an absolute path) with the argument vector as given: no shell, no
// search path. Standard output, and standard error when `mergeStderr` is set, go
// into `output`; with `discardStderr` (and no merge) standard error goes to /dev/null.
// No other descriptor of the caller reaches the program.
// The call blocks until the program has ended.
ChildRun runChild(const std::vector<std::string>& argv, bool mergeStderr, bool discardStderr = false);

} // namespace detail
} // namespace quilox
