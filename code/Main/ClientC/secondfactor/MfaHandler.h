#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "login/ConnectionPorts.h"
#include "secondfactor/MfaAnswers.h"

namespace quilox
{
// The second factor: the method table, the questions to the user and the answers to the server
// (type 34 code, type 36 chosen method, both plain and uncompressed). A question waits on the
// user's answer for at most the second-factor wait; no answer is a cancelled login.
class MfaHandler : public MfaPort
{
public:
    static constexpr std::chrono::milliseconds kDefaultWait{std::chrono::minutes(3)};

    explicit MfaHandler(std::shared_ptr<MfaAnswers> answers, std::chrono::milliseconds wait = kDefaultWait);

    static std::string getMfaMethodStr(int type);
    // An empty name, or one outside the table: "Login canceled by user.".
    static int getMfaMethodId(const std::string& name);
    static std::vector<std::string> supportedMfaMethodListCreator(const Message& message);
    static Message setSelectedMethodMessage(const std::string& name);
    static Message setMfaOtpMessage(const std::string& code);
    // The QR code of text (error correction low) as the SVG path of its dark modules, drawn with a
    // border of 4 modules ("M4,4h1v1h-1z M5,4..."). A text too long for a QR code: Poco::DataException.
    static std::string qrCodeSvgPath(const std::string& text);

    MfaMethodOrOtp getMethodOrCodeFromUser(const Message& message, std::uint8_t zone);

    void mfaRegisterPhoneByQrCodeMessage(const Message& message) override;
    Message getOtpMessage(std::uint8_t zone, const std::string& method, const std::string& phoneNumber,
                          std::uint32_t seconds) override;
    Message getSelectedMethodMessage(const Message& message, std::uint8_t zone) override;
    void cancelQuestions() override;

private:
    std::shared_ptr<MfaAnswers> mAnswers;
    std::chrono::milliseconds mWait;
};
} // namespace quilox
