/*
 * Wraps both ends of a Unix socketpair in Poco sockets, so code written for a StreamSocket can run
 * in one process.
 */
#pragma once

#include <sys/socket.h>

#include <stdexcept>

#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/StreamSocketImpl.h>
#include <Poco/Timespan.h>

namespace quilox
{
namespace test
{
// Two connected stream sockets, no network involved.
struct SocketPair
{
    Poco::Net::StreamSocket ours;
    Poco::Net::StreamSocket peer;

    // The default receive timeout is 0 s plus 5000 µs, that is 5 ms, and applies to ours alone.
    explicit SocketPair(Poco::Timespan receiveTimeout = Poco::Timespan(0, 5000))
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            throw std::runtime_error("socketpair failed");
        // The socket object takes over the descriptor and closes it with its last reference.
        ours = Poco::Net::StreamSocket(new Poco::Net::StreamSocketImpl(fds[0]));
        peer = Poco::Net::StreamSocket(new Poco::Net::StreamSocketImpl(fds[1]));
        ours.setReceiveTimeout(receiveTimeout);
    }
};
} // namespace test
} // namespace quilox
