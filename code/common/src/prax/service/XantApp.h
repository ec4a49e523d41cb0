// The XANT-C program: command line, loggers, signals and the service thread.
#pragma once

#include <ostream>

namespace xant {
int runXant(int argc, char** argv, std::ostream& out, std::ostream& err);
}
