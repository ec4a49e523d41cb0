// Prints the default log path of a program whose name begins with "q_".
#include <iostream>

#include "Config/Loggable.h"
#include "Utilities/TextConversions.h"

int main()
{
    std::cout << Utilities::to_utf8(quilox::Loggable::getDefaultLogPath()) << '\n';
    return 0;
}
