#pragma once

#include <string>
#include <vector>

namespace qcl {

// True when two elements are equal (case-sensitive).
bool hasDuplicates(std::vector<std::string> list);

} // namespace qcl
