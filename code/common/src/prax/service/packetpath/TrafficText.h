// One worker's traffic text: the words of one packet's story, collected only while its
// traffic log would write them.
#pragma once

#include <spdlog/fmt/fmt.h>

#include <string>
#include <utility>

class TrafficText {
public:
    void start(bool building) {
        building_ = building;
        text_.clear();
    }
    void clear() { text_.clear(); }
    bool building() const { return building_; }
    const std::string& text() const { return text_; }
    // The text for a policy lookup, or null when none is collected.
    std::string* target() { return building_ ? &text_ : nullptr; }

    void append(const char* words) {
        if (building_) {
            text_ += words;
        }
    }
    template <typename... Args>
    void append(fmt::format_string<Args...> format, Args&&... args) {
        if (building_) {
            fmt::format_to(std::back_inserter(text_), format, std::forward<Args>(args)...);
        }
    }

private:
    bool building_ = false;
    std::string text_;
};
