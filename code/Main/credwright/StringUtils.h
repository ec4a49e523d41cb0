#pragma once

#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace credwright::StringUtils {

// Splits text at each delimiter; empty pieces are dropped. With trim, white space
// at both ends of each piece is removed first.
template <typename T>
std::vector<T> split(const std::string& text, char delimiter, bool trim) {
    static const char* const SPACE = " \t\r\n\f\v";
    std::vector<T> result;
    std::istringstream in(text);
    std::string piece;
    while (std::getline(in, piece, delimiter)) {
        if (trim) {
            const auto first = piece.find_first_not_of(SPACE);
            piece = first == std::string::npos ? std::string()
                                               : piece.substr(first, piece.find_last_not_of(SPACE) - first + 1);
        }
        if (piece.empty()) {
            continue;
        }
        if constexpr (std::is_same_v<T, std::string>) {
            result.push_back(piece);
        } else {
            std::istringstream converter(piece);
            T value{};
            if (!(converter >> value) || !(converter >> std::ws).eof()) {
                throw std::runtime_error("Conversion failed: '" + piece + "' is not a valid value.");
            }
            result.push_back(value);
        }
    }
    return result;
}

}  // namespace credwright::StringUtils
