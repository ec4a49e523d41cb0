// Feeds arbitrary lines through the zone and error-group parsing of the user-interface path.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Config/Loggable.h"
#include "Config/UserInterfaceLog.h"

namespace
{
// Takes the place of the user interface and traps on a text above 1 MiB (1 << 20 = 1048576 bytes).
void record(spdlog::level::level_enum, const std::string& text, std::uint8_t)
{
    if (text.size() > (1u << 20))
    {
        __builtin_trap();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    std::string text = line;
    quilox::Loggable::extractZoneNumber(text);
    // Extraction may remove characters but must not add them.
    if (text.size() > line.size())
    {
        __builtin_trap();
    }
    quilox::Loggable::removeErrorNumber(text);
    quilox::setUserInterfaceLog(&record);
    quilox::Loggable::showUiLog(spdlog::level::info, line);
    // The input is both format and argument, so placeholders inside an inserted value are
    // exercised too.
    quilox::Loggable::format(line, line, std::uint32_t(size));
    return 0;
}
