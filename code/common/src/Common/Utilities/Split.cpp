/*
 * Collects what the header's iterator forms write into a vector, so "a,,b," split at ',' gives
 * "a", "" and "b".
 */
#include "Utilities/Split.h"

#include <iterator>

namespace Utilities {

std::vector<std::string> split(const std::string& text, char delimiter)
{
    std::vector<std::string> pieces;
    split(text, delimiter, std::back_inserter(pieces));
    return pieces;
}

std::vector<std::wstring> wsplit(const std::wstring& text, wchar_t delimiter)
{
    std::vector<std::wstring> pieces;
    wsplit(text, delimiter, std::back_inserter(pieces));
    return pieces;
}

} // namespace Utilities
