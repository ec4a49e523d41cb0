/*
 * Translates between second-factor kinds and their texts by searching one shared table, so both
 * directions agree.
 */
#include "Protocol/MfaTypeText.h"

#include "messages.pb.h"

#include <array>
#include <utility>

namespace quilox {
namespace {

const std::array<std::pair<messages::MfaType, const char*>, 4> TEXTS = {{
    {messages::SMS_OTP, "otp"},
    {messages::PUSH, "push"},
    {messages::TOTP, "totp"},
    {messages::QR_CODE, "qrcode"},
}};

}  // namespace

std::string MfaTypeText::of(int mfaType) {
    for (const auto& [type, text] : TEXTS) {
        if (type == mfaType) {
            return text;
        }
    }
    return "";
}

std::optional<int> MfaTypeText::parse(const std::string& text) {
    // The match is exact and case-sensitive: "totp" gives TOTP, while "Totp" or an empty text
    // gives nothing.
    for (const auto& [type, name] : TEXTS) {
        if (text == name) {
            return static_cast<int>(type);
        }
    }
    return std::nullopt;
}

}  // namespace quilox
