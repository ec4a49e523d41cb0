#pragma once

#include "os/OsInfo.h"

namespace os
{
namespace internal
{
// The time zone from the C library and timedatectl; without a readable local time or a working
// timedatectl, "Coordinated Universal Time" with bias 0 and no daylight saving.
class TimeZoneInfoReader
{
public:
    static TimeZoneInfo get();
};
} // namespace internal
} // namespace os
