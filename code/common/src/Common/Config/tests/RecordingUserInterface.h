/*
 * Registers a callback as the user-interface log and stores each level, text and zone it receives
 * until take() collects them. The callback is a plain function without an object, so the lines and
 * their mutex are static and shared by all instances. Use one recorder at a time: construction
 * clears the store, and destruction removes the callback whoever set it.
 */
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Config/UserInterfaceLog.h"

// Stands in for the client core's user-interface messages and keeps what reached them.
struct UiLine
{
    spdlog::level::level_enum level;
    std::string text;
    std::uint8_t zone;

    bool operator==(const UiLine& other) const
    {
        return level == other.level && text == other.text && zone == other.zone;
    }
};

inline std::ostream& operator<<(std::ostream& out, const UiLine& line)
{
    return out << "{" << int(line.level) << ", \"" << line.text << "\", " << int(line.zone) << "}";
}

class RecordingUserInterface
{
public:
    RecordingUserInterface()
    {
        std::lock_guard<std::mutex> lock(mutex());
        lines().clear();
        quilox::setUserInterfaceLog(&record);
    }
    ~RecordingUserInterface() { quilox::setUserInterfaceLog(nullptr); }

    // Swapping empties the store, so a second call returns just the lines that arrived since.
    std::vector<UiLine> take()
    {
        std::lock_guard<std::mutex> lock(mutex());
        std::vector<UiLine> taken;
        taken.swap(lines());
        return taken;
    }

private:
    static void record(spdlog::level::level_enum level, const std::string& text, std::uint8_t zone)
    {
        std::lock_guard<std::mutex> lock(mutex());
        lines().push_back({level, text, zone});
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<UiLine>& lines()
    {
        static std::vector<UiLine> l;
        return l;
    }
};
