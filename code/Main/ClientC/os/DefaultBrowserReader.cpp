/*
 * Asks xdg-settings for the default browser through CommandRunner and turns a standard exception
 * into an empty text, so callers need no handler for it.
 */
#include "os/DefaultBrowserReader.h"

#include <exception>

#include "System/CommandRunner.h"

namespace os
{
namespace internal
{
std::string DefaultBrowserReader::get()
{
    try
    {
        const std::string browser = CommandRunner::run("xdg-settings get default-web-browser", false);
        return browser.empty() ? "unknown" : browser;
    }
    catch (const std::exception&)
    {
        return std::string();
    }
}
} // namespace internal
} // namespace os
