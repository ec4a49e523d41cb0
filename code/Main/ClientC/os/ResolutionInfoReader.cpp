/*
 * Reads screen sizes over a display connection that each call opens and closes for itself. getAll
 * walks the XRandR outputs and their CRTCs, while getCurrent looks up the active entry in the size
 * table of the screen configuration. What a query hands out is freed before the connection closes.
 */
#include "os/ResolutionInfoReader.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace os
{
namespace internal
{
ResoltuionInfo ResolutionInfoReader::getAll()
{
    ResoltuionInfo info;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return info;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    if (resources != nullptr)
    {
        for (int i = 0; i < resources->noutput; ++i)
        {
            XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
            if (output == nullptr)
                continue;
            // A connected output that is switched off has CRTC 0 and so no size to read. Two
            // outputs mirrored from one CRTC each add the same text.
            if (output->connection == RR_Connected && output->crtc != 0)
            {
                XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, output->crtc);
                if (crtc != nullptr)
                {
                    info.resolutions.push_back(std::to_string(crtc->width) + "x" + std::to_string(crtc->height));
                    XRRFreeCrtcInfo(crtc);
                }
            }
            XRRFreeOutputInfo(output);
        }
        XRRFreeScreenResources(resources);
    }
    XCloseDisplay(display);
    return info;
}

ResolutionInfoReader::Size ResolutionInfoReader::getCurrent()
{
    Size size;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return size;
    XRRScreenConfiguration* configuration = XRRGetScreenInfo(display, DefaultRootWindow(display));
    if (configuration != nullptr)
    {
        Rotation rotation = 0;
        const SizeID current = XRRConfigCurrentConfiguration(configuration, &rotation);
        int count = 0;
        const XRRScreenSize* sizes = XRRConfigSizes(configuration, &count);
        // The index counts only if it lies inside the size table; otherwise the size stays zero.
        if (sizes != nullptr && current < count)
        {
            size.width = sizes[current].width;
            size.height = sizes[current].height;
        }
        XRRFreeScreenConfigInfo(configuration);
    }
    XCloseDisplay(display);
    return size;
}
} // namespace internal
} // namespace os
