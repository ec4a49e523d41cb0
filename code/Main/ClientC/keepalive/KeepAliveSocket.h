#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include "Config/Loggable.h"
#include "framing/Message.h"

namespace quilox
{
// The client's UDP endpoint for keep-alive traffic: one IPv4 socket driven by an I/O thread of
// its own. Received datagrams that are plain keep-alive frames from an accepted sender are
// handed, parsed, to the receive notification; nothing a datagram holds can end the I/O thread.
class KeepAliveSocket : public Loggable
{
public:
    using Notification = std::function<void(const Message& message, const std::string& sender)>;
    // Whether datagrams from the sender address are read at all; checked before parsing.
    using SenderFilter = std::function<bool(const std::string& sender)>;

    static constexpr std::size_t kBufferSize = 2048;
    static constexpr std::uint32_t kSendErrorCode = 98;

    KeepAliveSocket();
    ~KeepAliveSocket() override;
    KeepAliveSocket(const KeepAliveSocket&) = delete;
    KeepAliveSocket& operator=(const KeepAliveSocket&) = delete;

    // Failures are logged and leave the socket closed; nothing is thrown.
    void create(const std::string& address, std::uint16_t port, bool reuse);
    void create(std::uint16_t port, bool reuse) { create(std::string(), port, reuse); }
    void create(bool reuse) { create(0, reuse); }

    void setRecvNotification(Notification notification);
    void setSenderFilter(SenderFilter filter);
    void startRecieve();

    // Throws Poco::Exception (code 98) when the socket is closed, and the resolver's error.
    void send(const Utilities::Binary& data, const std::string& host, std::uint16_t port);
    void sendKeepAlive(const google::protobuf::Message& payload, Message::Type type, const std::string& host,
                       std::uint16_t port);
    void close();

    bool isOpen() const { return mOpen.load(); }
    // The bound port, 0 when closed or not bound yet.
    std::uint16_t localPort() const;

    // A plain frame of 14 bytes or more whose announced length fits what arrived, flags clear.
    static bool parseDatagram(const unsigned char* data, std::size_t bytes, Message& out);
    // What the I/O thread does with one datagram: sender check, parse, notification.
    void handleDatagram(const unsigned char* data, std::size_t bytes, const std::string& sender);

private:
    void bind(const std::string& address, std::uint16_t port);
    void recvKeepAlive();
    void receive(const boost::system::error_code& error, std::size_t bytes);
    void writeHandler(const boost::system::error_code& error, std::size_t bytes);
    void stopThread();

    boost::asio::io_context mContext;
    std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> mWork;
    std::thread mThread;
    boost::asio::ip::udp::socket mSocket;
    boost::asio::ip::udp::endpoint mSender;
    unsigned char mBuffer[kBufferSize] = {};
    std::atomic<bool> mOpen{false};
    std::atomic<bool> mClosing{false};
    mutable std::mutex mMutex;
    Notification mNotification;
    SenderFilter mFilter;
};
} // namespace quilox
