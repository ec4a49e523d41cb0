#pragma once

#include <string>

namespace quilox
{
// Why a file cannot be read, in the system's words ("No such file or directory", "Is a
// directory", ...); empty when its first byte can be read (or it is empty).
std::string fileReadProblem(const std::string& path);
} // namespace quilox
