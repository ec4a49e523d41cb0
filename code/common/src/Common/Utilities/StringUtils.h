/*
 * Splits text into typed elements and joins elements back into text. split() cuts at the
 * delimiter, optionally trims, skips what is empty and passes each remaining piece to
 * convertPiece(), whose errors it rethrows as one exception type.
 */
#pragma once

#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace StringUtils {

namespace detail {

// Depends on T, so the static_assert that uses it fires only when an unsupported type is
// instantiated.
template <typename T>
struct AlwaysFalse : std::false_type {};

// Whole-text decimal conversion; throws a standard exception on bad or out-of-range text.
template <typename T>
T convertPiece(const std::string& piece)
{
    if constexpr (std::is_same_v<T, std::string>) {
        return piece;
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        // stoll and stoull stop at the first character they cannot use, so comparing used with the
        // length rejects "12x". They skip leading white space, so " 5" still converts without
        // trimming.
        std::size_t used = 0;
        if constexpr (std::is_signed_v<T>) {
            const long long value = std::stoll(piece, &used, 10);
            if (used != piece.size())
                throw std::invalid_argument("not a number: " + piece);
            // A narrower type needs its own range check: 300 fits a long long but not an int8_t,
            // where the cast would change the value.
            if constexpr (sizeof(T) < sizeof(long long)) {
                if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
                    throw std::out_of_range("out of range: " + piece);
            }
            return static_cast<T>(value);
        } else {
            // stoull accepts a minus sign and wraps, turning "-1" into the largest value, so the
            // sign is refused first.
            if (piece.find('-') != std::string::npos)
                throw std::out_of_range("out of range: " + piece);
            const unsigned long long value = std::stoull(piece, &used, 10);
            if (used != piece.size())
                throw std::invalid_argument("not a number: " + piece);
            if constexpr (sizeof(T) < sizeof(unsigned long long)) {
                if (value > std::numeric_limits<T>::max())
                    throw std::out_of_range("out of range: " + piece);
            }
            return static_cast<T>(value);
        }
    } else {
        static_assert(AlwaysFalse<T>::value, "StringUtils::split: unsupported element type");
    }
}

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace detail

// Pieces between delimiters, optionally trimmed; empty pieces are dropped.
template <typename T = std::string>
std::vector<T> split(const std::string& input, char delimiter, bool trimWhitespace)
{
    std::vector<T> result;
    std::string::size_type position = 0;
    while (position < input.size()) {
        auto end = input.find(delimiter, position);
        if (end == std::string::npos)
            end = input.size();
        auto first = position, last = end;
        // Moves past the delimiter before the skip below, or an empty piece would loop forever.
        position = end + 1;
        if (trimWhitespace) {
            while (first < last && detail::isBlank(input[first]))
                ++first;
            while (last > first && detail::isBlank(input[last - 1]))
                --last;
        }
        // With trimming, a piece of blanks alone also ends up here and is dropped.
        if (first == last)
            continue;
        try {
            result.push_back(detail::convertPiece<T>(input.substr(first, last - first)));
        } catch (const std::exception& e) {
            // One bad piece fails the whole call; the elements converted so far are lost.
            throw std::runtime_error(std::string("Conversion failed: ") + e.what());
        }
    }
    return result;
}

// The elements' texts with the separator between them.
template <typename T, typename ToText>
std::string join(const std::vector<T>& list, ToText toText, char separator)
{
    std::string result;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i != 0)
            result.push_back(separator);
        result += toText(list[i]);
    }
    return result;
}

} // namespace StringUtils
