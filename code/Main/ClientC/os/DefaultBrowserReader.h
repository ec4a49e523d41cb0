#pragma once

#include <string>

namespace os
{
namespace internal
{
// The desktop's default web browser as xdg-settings names it: "unknown" when it names none,
// empty when it cannot be asked.
class DefaultBrowserReader
{
public:
    static std::string get();
};
} // namespace internal
} // namespace os
