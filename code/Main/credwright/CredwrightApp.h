#pragma once

#include <iostream>

namespace credwright {

// The whole program: parses the command line, prints the table and writes the
// credentials. Errors are printed to err; the result is always 0.
int runCredwright(int argc, const char* const* argv, std::ostream& out = std::cout, std::ostream& err = std::cerr);

}  // namespace credwright
