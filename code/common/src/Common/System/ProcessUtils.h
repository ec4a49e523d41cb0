#pragma once

#include <cstdint>
#include <string>

// Finds running processes by name and checks process ids.
class ProcessUtils
{
public:
    // The first id that pgrep prints for the name (its own matching rules), 0 when
    // none matches or pgrep cannot be run. The name is one argument to pgrep and is
    // never read by a shell. Throws std::range_error for a character beyond U+10FFFF
    // or a surrogate.
    static uint32_t getProcessIDbyName(const std::wstring& name);

    // True when the process exists (also when it belongs to another user). Ids that
    // do not fit a positive process id are never running; 0 keeps kill's meaning of
    // the caller's own process group.
    static bool isProcessRunning(uint32_t pid);
};
