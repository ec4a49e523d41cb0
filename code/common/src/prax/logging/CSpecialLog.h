// The special log: a file in the logs directory that holds the last line written to it.
#pragma once

#include <string>

class CSpecialLog {
public:
    // Replaces the content of the logs directory's file `name` (the special log file for an
    // empty name) by the text and a newline; false when the file cannot be written.
    static bool log(const std::string& text, const std::string& name = "");
};
