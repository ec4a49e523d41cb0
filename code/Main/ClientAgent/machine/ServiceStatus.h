#pragma once

#include <string>

namespace quilox {

// Whether a system service is active.
class ServiceStatus {
public:
    virtual ~ServiceStatus() = default;
    // Throws std::runtime_error when the question cannot be asked.
    virtual bool isActive(const std::string& name) = 0;
};

}  // namespace quilox
