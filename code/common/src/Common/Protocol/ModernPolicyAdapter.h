#pragma once

#include "Protocol/ModernPolicy.h"

namespace quilox {
namespace messages {
class ModernPolicy;
}

// Converts between the modern policy message and the plain record, field by field by
// name. Numbers are cut to their record widths, texts to their fields on UTF-8
// character boundaries, keys to 128 bytes.
class ModernPolicyAdapter {
public:
    static ModernPolicy toModernPolicy(const messages::ModernPolicy& message);
    // Texts are taken up to their first zero byte or the end of their field, without
    // a last character that was cut short; both keys travel as their whole 128 bytes.
    static void toModernPolicyMessage(const ModernPolicy& record, messages::ModernPolicy* message);
};

}  // namespace quilox
