/*
 * Forwards each query to the static reader for it and keeps no state, so every call reads the
 * system afresh and answers can differ between calls.
 */
#include "os/OsInfoProvider.h"

#include "os/DefaultBrowserReader.h"
#include "os/LanguageInfoReader.h"
#include "os/ResolutionInfoReader.h"
#include "os/TimeZoneInfoReader.h"

namespace os
{
namespace internal
{
TimeZoneInfo OsInfoProvider::getTimeZoneInfo() const
{
    return TimeZoneInfoReader::get();
}

LanguageInfo OsInfoProvider::getLanguageInfo() const
{
    return LanguageInfoReader::get();
}

ResoltuionInfo OsInfoProvider::getResolutionInfo() const
{
    return ResolutionInfoReader::getAll();
}

std::string OsInfoProvider::getDefaultBrowser() const
{
    return DefaultBrowserReader::get();
}
} // namespace internal
} // namespace os
