#include "Protocol/LogoutReason.h"

#include <array>

namespace quilox {
namespace {

using Then = LogoutReason::Then;

const std::array<LogoutReason::Entry, 7> KNOWN = {{
    {2, "User logged out because another user with the same ID is trying to login.", Then::Reconnect},
    {4, "User logged out because its connection time expired.", Then::Logout},
    {5, "Manager forced you to logout from system.", Then::Reconnect},
    {6, "User logged out because server was going to down state.", Then::Reconnect},
    {7, "User logged out because its connection time limit is finished.", Then::Logout},
    {8, "User was logged out due to not working with server(s).", Then::Logout},
    {9, "The user was logged out due to an endpoint protection violation. [%s]", Then::Logout},
}};

const LogoutReason::Entry UNKNOWN = {0, "User logged out by server because of an unknown reason.", Then::Reconnect};

}  // namespace

const LogoutReason::Entry& LogoutReason::of(std::uint32_t reason) {
    for (const Entry& entry : KNOWN) {
        if (entry.reason == reason) {
            return entry;
        }
    }
    return UNKNOWN;
}

std::string LogoutReason::text(std::uint32_t reason, const std::string& detail) {
    std::string result = of(reason).text;
    const auto at = result.find("%s");
    if (at != std::string::npos) {
        result.replace(at, 2, detail);
    }
    return result;
}

}  // namespace quilox
