#pragma once

#include <string>

#include "os/OsInfo.h"

namespace os
{
namespace internal
{
// The operating system's descriptions the client information carries, each from its reader.
// No member throws.
class OsInfoProvider
{
public:
    TimeZoneInfo getTimeZoneInfo() const;
    LanguageInfo getLanguageInfo() const;
    ResoltuionInfo getResolutionInfo() const;
    std::string getDefaultBrowser() const;
};
} // namespace internal
} // namespace os
