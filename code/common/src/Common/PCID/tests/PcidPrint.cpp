// Prints this machine's PC identifier in hexadecimal; with "--log" the collected log follows.
#include "PCID/PCID.h"

#include <cstring>
#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    try
    {
        PCIDLib::PCID pcid;
        const Utilities::Binary identifier = pcid.generatePCID();
        std::cout << identifier.toHexString() << "\n";
        if (argc > 1 && std::strcmp(argv[1], "--log") == 0)
        {
            std::cout << pcid.getLog();
        }
        return 0;
    }
    catch (const std::exception& error)
    {
        std::cerr << "failed: " << error.what() << "\n";
        return 1;
    }
}
