/*
 * Sorts its own copy, so equal strings become neighbours and the caller's list keeps its order.
 */
#include "Utilities/HasDuplicates.h"

#include <algorithm>

namespace qcl {

bool hasDuplicates(std::vector<std::string> list)
{
    std::sort(list.begin(), list.end());
    return std::adjacent_find(list.begin(), list.end()) != list.end();
}

} // namespace qcl
