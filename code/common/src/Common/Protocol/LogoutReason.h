#pragma once

#include <cstdint>
#include <string>

namespace quilox {

// What a logout from the server means to the client, by its reason code.
class LogoutReason {
public:
    enum class Then : std::uint8_t {
        Reconnect,
        Logout,
    };

    struct Entry {
        std::uint32_t reason;  // 0 for the entry of every unknown reason
        const char* text;
        Then then;
    };

    static const Entry& of(std::uint32_t reason);
    // The entry's text; the one placeholder of reason 9 is filled with detail, taken
    // as it stands (its own '%' and "%s" are not read as placeholders).
    static std::string text(std::uint32_t reason, const std::string& detail = "");
};

}  // namespace quilox
