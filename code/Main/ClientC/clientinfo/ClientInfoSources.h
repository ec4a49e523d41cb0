#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quilox
{
// The machine readers behind the client information, one seam each; system() reads this
// machine. No reader throws: each gives its documented default on failure.
struct ClientInfoSources
{
    std::function<std::string()> pcid;
    std::function<std::uint32_t()> osVersion;
    // The uname machine text.
    std::function<std::string()> machine;
    // By the quoted names "userdomain", "computername" and "username".
    std::function<std::string(const std::string&)> environmentVariable;
    std::function<std::array<unsigned char, 6>(const std::string&)> macAddress;
    // Already serialised: "name;bias;daylight", "LC_TIME;LANG", "WxH;..." and the browser.
    std::function<std::string()> timeZone;
    std::function<std::string()> language;
    std::function<std::string()> resolution;
    std::function<std::string()> defaultBrowser;

    // This machine's readers; pcid gives the bytes passed here. Defined in
    // SystemClientInfoSources.cpp, which borrows two readers of GeneralClientInfo.
    static ClientInfoSources system(std::string pcid);
};
} // namespace quilox
