#pragma once

#include <string>

namespace quilox {

// One script sent by the server.
struct Script {
    std::string title;
    std::string text;

    Script() = default;
    Script(std::string title, std::string text) : title(std::move(title)), text(std::move(text)) {}
};

} // namespace quilox
