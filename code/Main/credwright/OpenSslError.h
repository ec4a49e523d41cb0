#pragma once

#include <string>

namespace credwright {

// Text of the oldest queued OpenSSL error, or "Unknown OpenSSL error". Clears the queue.
std::string getOpenSslError();

}  // namespace credwright
