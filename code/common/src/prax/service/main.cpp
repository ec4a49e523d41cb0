/*
 * Passes the arguments and standard streams to runXant and returns its result.
 */
#include "service/XantApp.h"

#include <iostream>

int main(int argc, char** argv) {
    return xant::runXant(argc, argv, std::cout, std::cerr);
}
