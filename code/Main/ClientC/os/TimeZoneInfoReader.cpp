/*
 * Joins the C library's offset and daylight flag with the zone name from timedatectl.
 */
#include "os/TimeZoneInfoReader.h"

#include <ctime>
#include <stdexcept>

#include "System/CommandRunner.h"

namespace os
{
namespace internal
{
TimeZoneInfo TimeZoneInfoReader::get()
{
    TimeZoneInfo info;
    info.name = "Coordinated Universal Time";
    try
    {
        // localtime_r need not set the global timezone read below, so tzset comes first.
        tzset();
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        if (localtime_r(&now, &local) == nullptr)
            throw std::runtime_error("Failed to get local time");
        const std::string name = CommandRunner::run("timedatectl show --property=Timezone --value", false);
        info.name = name;
        // timezone holds seconds west of UTC without daylight saving: -12600 gives -210, three and
        // a half hours east.
        info.bias = static_cast<std::int32_t>(timezone / 60);
        info.daylightSaving = local.tm_isdst > 0;
    }
    catch (const std::exception&)
    {
        return TimeZoneInfo{"Coordinated Universal Time", 0, false};
    }
    return info;
}
} // namespace internal
} // namespace os
