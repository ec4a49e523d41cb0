// Where the virtual-address table writes its lines: the policies log and the special log.
#pragma once

#include <string>

class NavLog {
public:
    enum class Level { Info, Error };

    virtual ~NavLog() = default;
    virtual void policies(Level level, const std::string& text) = 0;
    // One line of the special log file.
    virtual void special(const std::string& text) = 0;
};
