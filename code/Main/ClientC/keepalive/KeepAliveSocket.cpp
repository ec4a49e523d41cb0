#include "keepalive/KeepAliveSocket.h"

#include <exception>
#include <vector>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>

#include <google/protobuf/message.h>

#include "framing/LittleEndian.h"

namespace quilox
{
namespace asio = boost::asio;
using boost::asio::ip::udp;

KeepAliveSocket::KeepAliveSocket() : mSocket(mContext)
{
}

KeepAliveSocket::~KeepAliveSocket()
{
    close();
}

void KeepAliveSocket::create(const std::string& address, std::uint16_t port, bool reuse)
{
    try
    {
        if (mOpen.load() || mSocket.is_open())
            throw std::runtime_error("Already open");
        if (!mThread.joinable())
        {
            mContext.restart();
            mWork = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(
                mContext.get_executor());
            mThread = std::thread([this] { mContext.run(); });
        }
        mClosing = false;
        mSocket.open(udp::v4());
        if (reuse)
            mSocket.set_option(asio::socket_base::reuse_address(true));
        bind(address, port);
        mOpen = true;
    }
    catch (const std::exception& e)
    {
        close();
        printLogInFile(spdlog::level::err,
                       format("An error occurred during binding keep-alive socket [%s].", std::string(e.what())));
    }
}

void KeepAliveSocket::bind(const std::string& address, std::uint16_t port)
{
    if (port == 0)
        return;
    const asio::ip::address local =
        address.empty() ? asio::ip::address(asio::ip::address_v4::any()) : asio::ip::make_address(address);
    mSocket.bind(udp::endpoint(local, port));
}

void KeepAliveSocket::setRecvNotification(Notification notification)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mNotification = std::move(notification);
}

void KeepAliveSocket::setSenderFilter(SenderFilter filter)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mFilter = std::move(filter);
}

void KeepAliveSocket::startRecieve()
{
    if (mOpen.load())
        asio::post(mContext, [this] { recvKeepAlive(); });
}

void KeepAliveSocket::recvKeepAlive()
{
    if (mClosing.load() || !mSocket.is_open())
        return;
    mSocket.async_receive_from(asio::buffer(mBuffer, kBufferSize), mSender,
                               [this](const boost::system::error_code& error, std::size_t bytes) {
                                   receive(error, bytes);
                               });
}

void KeepAliveSocket::receive(const boost::system::error_code& error, std::size_t bytes)
{
    if (error == asio::error::operation_aborted || mClosing.load())
        return;
    if (!error || error == asio::error::message_size)
    {
        if (bytes >= Message::kHeaderLength)
        {
            std::string sender;
            try
            {
                sender = mSender.address().to_string();
            }
            catch (...)
            {
            }
            handleDatagram(mBuffer, bytes, sender);
        }
    }
    else
    {
        printLogInFile(spdlog::level::err,
                       format("An error occurred during receiving keep-alive [%s].", error.message()));
    }
    try
    {
        recvKeepAlive();
    }
    catch (const std::exception& e)
    {
        printLogInFile(spdlog::level::err,
                       format("An error occurred during receiving keep-alive [%s].", std::string(e.what())));
    }
}

bool KeepAliveSocket::parseDatagram(const unsigned char* data, std::size_t bytes, Message& out)
{
    if (data == nullptr || bytes < Message::kHeaderLength)
        return false;
    const std::uint32_t length = le::get32(data);
    if (length < Message::kHeaderLength || length > bytes)
        return false;
    if (data[5] & (Message::Encrypted | Message::Compressed))
        return false;
    try
    {
        out.deserialize(Utilities::Binary(data, length), Utilities::Binary());
        return true;
    }
    catch (...)
    {
        return false;
    }
}

void KeepAliveSocket::handleDatagram(const unsigned char* data, std::size_t bytes, const std::string& sender)
{
    try
    {
        Notification notification;
        SenderFilter filter;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            notification = mNotification;
            filter = mFilter;
        }
        if (filter && !filter(sender))
            return;
        Message message;
        if (!parseDatagram(data, bytes, message))
            return;
        if (notification)
            notification(message, sender);
    }
    catch (const std::exception& e)
    {
        printLogInFile(spdlog::level::err,
                       format("An error occurred during receiving keep-alive [%s].", std::string(e.what())));
    }
    catch (...)
    {
        printLogInFile(spdlog::level::err, "An error occurred during receiving keep-alive [unknown error].");
    }
}

void KeepAliveSocket::send(const Utilities::Binary& data, const std::string& host, std::uint16_t port)
{
    if (!mOpen.load())
        throw Poco::Exception("An error occurred during sending keep-alive.", static_cast<int>(kSendErrorCode));
    auto buffer = std::make_shared<std::vector<unsigned char>>(data.data(), data.data() + data.length());
    udp::resolver resolver(mContext);
    const auto results =
        resolver.resolve(host, std::to_string(port), udp::resolver::address_configured | udp::resolver::numeric_service);
    if (results.empty())
        throw Poco::Exception("An error occurred during sending keep-alive.", static_cast<int>(kSendErrorCode));
    const udp::endpoint target = results.begin()->endpoint();
    asio::post(mContext, [this, buffer, target] {
        if (!mSocket.is_open())
            return;
        mSocket.async_send_to(asio::buffer(*buffer), target,
                              [this, buffer](const boost::system::error_code& error, std::size_t bytes) {
                                  writeHandler(error, bytes);
                              });
    });
}

void KeepAliveSocket::sendKeepAlive(const google::protobuf::Message& payload, Message::Type type,
                                    const std::string& host, std::uint16_t port)
{
    Message message(type);
    message.setPayload(payload);
    Utilities::Binary buffer(static_cast<unsigned int>(kBufferSize));
    const std::uint32_t length = message.serialize(buffer, false, Utilities::Binary());
    send(buffer.left(length), host, port);
}

void KeepAliveSocket::writeHandler(const boost::system::error_code& error, std::size_t)
{
    if (error && error != asio::error::operation_aborted)
    {
        printLogInFile(spdlog::level::err, format("An error occurred during sending keep-alive. [Error %s: %s]",
                                                  static_cast<unsigned>(error.value()), error.message()));
    }
}

std::uint16_t KeepAliveSocket::localPort() const
{
    boost::system::error_code error;
    const udp::endpoint local = mSocket.local_endpoint(error);
    return error ? 0 : local.port();
}

void KeepAliveSocket::close()
{
    mOpen = false;
    mClosing = true;
    if (mThread.joinable())
    {
        asio::post(mContext, [this] {
            boost::system::error_code ignored;
            mSocket.close(ignored);
        });
        stopThread();
    }
    else
    {
        boost::system::error_code ignored;
        mSocket.close(ignored);
    }
}

void KeepAliveSocket::stopThread()
{
    mWork.reset();
    if (mThread.joinable())
        mThread.join();
    mContext.stop();
}
} // namespace quilox
