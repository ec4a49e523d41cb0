#pragma once

#include <iostream>

namespace credwright {

// Exit statuses of the program.
enum CredwrightExitStatus : int {
    CREDWRIGHT_DONE = 0,
    CREDWRIGHT_FAILED = 1,  // any error: command line, key size, a file or folder not written
};

// The whole program: parses the command line, prints the table and writes the
// credentials. Errors are printed to err; returns the exit status.
int runCredwright(int argc, const char* const* argv, std::ostream& out = std::cout, std::ostream& err = std::cerr);

}  // namespace credwright
