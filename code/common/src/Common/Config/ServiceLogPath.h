#pragma once

#include <string>

namespace quilox
{
// True when path names a regular file (or a file still to be made) under the logs directory,
// reached through real directories owned by root or by this process and writable only by
// their owner, without symbolic links, "." or "..". Otherwise error tells why.
bool isAcceptedServiceLogPath(const std::string& path, std::string& error);
} // namespace quilox
