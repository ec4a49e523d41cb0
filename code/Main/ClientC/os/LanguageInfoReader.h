#pragma once

#include "os/OsInfo.h"

namespace os
{
namespace internal
{
// LC_TIME and LANG of the environment; an unset variable gives the empty text.
class LanguageInfoReader
{
public:
    static LanguageInfo get();
};
} // namespace internal
} // namespace os
