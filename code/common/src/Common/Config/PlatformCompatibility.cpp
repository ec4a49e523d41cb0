#include "Config/PlatformCompatibility.h"

#include <cctype>
#include <cerrno>
#include <ctime>

namespace
{
const size_t kStampBufferSize = 9;

char* writeLocalTime(char* buffer, const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local) == nullptr || std::strftime(buffer, kStampBufferSize, format, &local) == 0)
    {
        buffer[0] = '\0';
    }
    return buffer;
}
} // namespace

extern "C" {

void Sleep(uint32_t milliseconds)
{
    struct timespec remaining;
    remaining.tv_sec = static_cast<time_t>(milliseconds / 1000);
    remaining.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
    {
    }
}

int InitializeCriticalSection(CRITICAL_SECTION* section)
{
    return ::pthread_mutex_init(section, nullptr);
}

int EnterCriticalSection(CRITICAL_SECTION* section)
{
    return ::pthread_mutex_lock(section);
}

int LeaveCriticalSection(CRITICAL_SECTION* section)
{
    return ::pthread_mutex_unlock(section);
}

int DeleteCriticalSection(CRITICAL_SECTION* section)
{
    return ::pthread_mutex_destroy(section);
}

char* _strdate(char* buffer)
{
    return writeLocalTime(buffer, "%m/%d/%y");
}

char* _strtime(char* buffer)
{
    return writeLocalTime(buffer, "%H:%M:%S");
}

char* strupr(char* text)
{
    for (char* c = text; *c != '\0'; ++c)
    {
        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    }
    return text;
}
}
