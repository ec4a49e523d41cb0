#pragma once

namespace quilox {

// Reaps ended children: a SIGCHLD handler that collects every child that has ended.
class ChildReaper {
public:
    // Installs the handler once per process; false when it could not be installed.
    static bool install();
};

}  // namespace quilox
