#include "OsInfoProvider.h"

#include "DefaultBrowserReader.h"
#include "LanguageInfoReader.h"
#include "ResolutionInfoReader.h"
#include "TimeZoneInfoReader.h"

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
