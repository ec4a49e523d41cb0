#pragma once

#include <string>
#include <vector>

namespace Brix3Test {

// Runs a program with an argument vector (looked up on PATH); its standard output is collected
// into `out` when given, its standard error dropped when `quiet`. Returns the exit status, 128
// for a program that did not exit.
int runProgram(const std::vector<std::string>& arguments, std::string* out = nullptr, bool quiet = false);

} // namespace Brix3Test
