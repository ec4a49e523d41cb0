#pragma once

#include <optional>
#include <string>

namespace quilox {

// The method texts of the second-factor kinds, as the client shows and accepts them:
// SMS_OTP "otp", PUSH "push", TOTP "totp", QR_CODE "qrcode".
class MfaTypeText {
public:
    // Empty for a value outside the enumeration.
    static std::string of(int mfaType);
    // The kind named by a text, or nothing for any other text.
    static std::optional<int> parse(const std::string& text);
};

}  // namespace quilox
