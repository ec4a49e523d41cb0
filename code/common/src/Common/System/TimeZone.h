#pragma once

namespace quilox
{

// The zone a value is converted to. Other values mean no conversion.
enum class TimeZone
{
    Utc = 0,
    Local = 1,
};

} // namespace quilox
