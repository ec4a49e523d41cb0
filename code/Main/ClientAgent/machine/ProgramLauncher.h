#pragma once

#include "machine/ProcessTable.h"

#include <string>

namespace quilox {

// Starts a program without waiting for it.
class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // Throws std::runtime_error when the program could not be started.
    virtual void launch(const std::string& name, const ProcessOwner& owner) = 0;
};

}  // namespace quilox
