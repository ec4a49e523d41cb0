/*
 * Copies two locale variables out of the environment into a LanguageInfo.
 */
#include "os/LanguageInfoReader.h"

#include <cstdlib>
#include <exception>

namespace os
{
namespace internal
{
namespace
{
std::string environmentText(const char* name)
{
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}
} // namespace

LanguageInfo LanguageInfoReader::get()
{
    try
    {
        return LanguageInfo{environmentText("LC_TIME"), environmentText("LANG")};
    }
    catch (const std::exception&)
    {
        return LanguageInfo{};
    }
}
} // namespace internal
} // namespace os
