/*
 * Turns the server's second-factor requests into questions for the user and the user's answers
 * into reply messages. A question is opened in the shared MfaAnswers, posted to the user
 * interface, and then waited for on the calling thread. The empty answer left by a cancel or a
 * timeout becomes the "Login canceled by user." exception, so callers get either a complete reply
 * or an exception. cancelQuestions ends a wait from another thread.
 */
#include "secondfactor/MfaHandler.h"

#include <stdexcept>

#include <openssl/crypto.h>
#include <qrcodegen.hpp>

#include "framing/PayloadParse.h"
#include "Protocol/MfaTypeText.h"
#include "notices/UserInterfaceMessage.h"
#include "messages.pb.h"

namespace quilox
{
namespace
{
[[noreturn]] void canceled() { throw Poco::Exception("Login canceled by user.", 0); }

void wipe(std::string& text)
{
    // OPENSSL_cleanse is used because a plain fill of memory that is not read again may be
    // optimised away. The empty string has nothing to clear.
    if (!text.empty())
        OPENSSL_cleanse(&text[0], text.size());
}
} // namespace

MfaHandler::MfaHandler(std::shared_ptr<MfaAnswers> answers, std::chrono::milliseconds wait)
    : mAnswers(std::move(answers)), mWait(wait)
{
}

std::string MfaHandler::getMfaMethodStr(int type) { return MfaTypeText::of(type); }

int MfaHandler::getMfaMethodId(const std::string& name)
{
    // A cancelled choice arrives here as kind 0 with empty text, so the empty name has to end as a
    // cancelled login too.
    const auto type = MfaTypeText::parse(name);
    if (name.empty() || !type)
        canceled();
    return *type;
}

std::vector<std::string> MfaHandler::supportedMfaMethodListCreator(const Message& message)
{
    const auto proto = parsePayload<messages::MfaTypeRequest>(message);
    std::vector<std::string> names;
    for (const int type : proto.types())
    {
        // A number outside the table has no name to show or to answer with.
        std::string name = getMfaMethodStr(type);
        if (!name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

Message MfaHandler::setSelectedMethodMessage(const std::string& name)
{
    messages::MfaTypeRequest proto;
    proto.set_type(static_cast<messages::MfaType>(getMfaMethodId(name)));
    Message message(FrameType::MfaChosenType);
    message.setPayload(proto);
    return message;
}

Message MfaHandler::setMfaOtpMessage(const std::string& code)
{
    messages::MfaOTP proto;
    proto.set_otp(code);
    Message message(FrameType::MfaOtp);
    message.setPayload(proto);
    // Wiped only after setPayload has read it; the returned message still carries the code.
    wipe(*proto.mutable_otp());
    return message;
}

std::string MfaHandler::qrCodeSvgPath(const std::string& text)
{
    constexpr int border = 4;
    try
    {
        // c_str ends the text at its first zero byte.
        const auto qr = qrcodegen::QrCode::encodeText(text.c_str(), qrcodegen::QrCode::Ecc::LOW);
        std::string path;
        for (int y = 0; y < qr.getSize(); ++y)
            for (int x = 0; x < qr.getSize(); ++x)
                if (qr.getModule(x, y))
                {
                    if (!path.empty())
                        path += ' ';
                    // One unit square per dark module, moved by the border: a dark module at x=10,
                    // y=2 gives "M14,6h1v1h-1z".
                    path += "M" + std::to_string(x + border) + "," + std::to_string(y + border) + "h1v1h-1z";
                }
        return path;
    }
    catch (const std::length_error&)
    {
        // The library reports text that does not fit as data_too_long, which derives from
        // std::length_error.
        throw Poco::DataException("The registration QR code is too long to show.");
    }
}

MfaMethodOrOtp MfaHandler::getMethodOrCodeFromUser(const Message& message, std::uint8_t zone)
{
    // The list is read before the question is opened, so an exception from a bad payload leaves no
    // question open.
    const auto names = supportedMfaMethodListCreator(message);
    mAnswers->openChoice();
    UserInterfaceMessage::selectMfaMethodOrCode(names, zone);
    return mAnswers->waitChoice(mWait);
}

void MfaHandler::mfaRegisterPhoneByQrCodeMessage(const Message& message)
{
    const auto proto = parsePayload<messages::MfaRegisterPhoneByQrCodeMessage>(message);
    UserInterfaceMessage::sendQrCode(qrCodeSvgPath(proto.qr_code()));
}

Message MfaHandler::getOtpMessage(std::uint8_t zone, const std::string& method, const std::string& phoneNumber,
                                  std::uint32_t seconds)
{
    mAnswers->openOtp();
    UserInterfaceMessage::readOtp(zone, method, phoneNumber, seconds);
    std::string code = mAnswers->waitOtp(mWait);
    if (code.empty())
        canceled();
    Message answer = setMfaOtpMessage(code);
    wipe(code);
    return answer;
}

Message MfaHandler::getSelectedMethodMessage(const Message& message, std::uint8_t zone)
{
    MfaMethodOrOtp answer = getMethodOrCodeFromUser(message, zone);
    // With empty text this path throws from getMfaMethodId, so cancel and timeout need no test of
    // their own here.
    if (answer.kind == MfaMethodOrOtp::kMethod)
        return setSelectedMethodMessage(answer.text);
    if (answer.kind == MfaMethodOrOtp::kCode)
    {
        if (answer.text.empty())
            canceled();
        Message reply = setMfaOtpMessage(answer.text);
        wipe(answer.text);
        return reply;
    }
    throw Poco::Exception("Unexpected message", 0);
}

void MfaHandler::cancelQuestions() { mAnswers->cancel(); }
} // namespace quilox
