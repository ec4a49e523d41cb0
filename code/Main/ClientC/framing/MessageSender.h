#pragma once

#include <functional>

#include <Poco/FIFOBuffer.h>
#include <Poco/Net/StreamSocket.h>

namespace quilox
{
// Writes the buffered frames to the socket until the buffer is empty or isCancelled turns true;
// each write removes what it sent. A peer that has gone away raises a Poco exception, never
// SIGPIPE.
void sendBuffered(Poco::Net::StreamSocket& socket, Poco::BasicFIFOBuffer<char>& out,
                  const std::function<bool()>& isCancelled);
} // namespace quilox
