#pragma once

#include <iostream>
#include <string>

namespace credwright {

void printCredentialCreationMessage(const std::string& name, std::ostream& out = std::cout);
void printErrorMessage(const std::string& text, std::ostream& err = std::cerr);

}  // namespace credwright
