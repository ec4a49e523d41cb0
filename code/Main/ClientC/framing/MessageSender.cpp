#include "framing/MessageSender.h"

#include <sys/socket.h>

#include <algorithm>
#include <climits>

#include <Poco/Exception.h>

namespace quilox
{
void sendBuffered(Poco::Net::StreamSocket& socket, Poco::BasicFIFOBuffer<char>& out,
                  const std::function<bool()>& isCancelled)
{
    while (out.used() > 0 && !isCancelled())
    {
        const int length = static_cast<int>(std::min<std::size_t>(out.used(), INT_MAX));
        const int sent = socket.sendBytes(out.begin(), length, MSG_NOSIGNAL);
        if (sent <= 0)
            throw Poco::IOException("The connection accepts no more data");
        out.drain(static_cast<std::size_t>(sent));
    }
}
} // namespace quilox
