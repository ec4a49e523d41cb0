#pragma once

#include "os/OsInfo.h"

namespace os
{
namespace internal
{
// Screen sizes from the default X display through XRandR; without a display, none.
class ResolutionInfoReader
{
public:
    struct Size
    {
        int width = 0;
        int height = 0;
    };

    // One entry per connected output with a CRTC, in output order.
    static ResoltuionInfo getAll();
    // The size of the current screen configuration; zero without a display.
    static Size getCurrent();
};
} // namespace internal
} // namespace os
