#pragma once

namespace Utilities {

// Base class for objects that must never be copied.
class NonCopyable
{
public:
    NonCopyable(const NonCopyable&) = delete;
    NonCopyable& operator=(const NonCopyable&) = delete;
    virtual ~NonCopyable() {}

protected:
    NonCopyable() = default;
};

} // namespace Utilities
