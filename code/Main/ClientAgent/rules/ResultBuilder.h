#pragma once

#include "Utilities/NonCopyable.h"

#include <array>
#include <string>

namespace quilox {

// The result of the rule being run: whether it ran, whether the machine complies, and
// four texts (server message, category, client message, client detail message).
class ResultBuilder : public Utilities::NonCopyable {
public:
    using Messages = std::array<std::string, 4>;

    bool executed() const { return executed_; }
    void setExecuted(bool executed) { executed_ = executed; }
    bool matched() const { return matched_; }
    void setMatched(bool matched) { matched_ = matched; }
    bool supported() const { return supported_; }
    void setSupported(bool supported) { supported_ = supported; }
    Messages messages() const { return messages_; }
    void setMessages(Messages messages) { messages_ = std::move(messages); }
    void reset() {
        executed_ = false;
        matched_ = false;
        supported_ = true;
        messages_ = Messages{};
    }

private:
    bool executed_ = false;
    bool matched_ = false;
    bool supported_ = true;
    Messages messages_{};
};

}  // namespace quilox
