#pragma once

#include <string>
#include <vector>

namespace Utilities {

// Writes the pieces between delimiters to out, in order, the way a line reader with that
// delimiter reads: empty pieces between delimiters are kept, a trailing delimiter adds no
// piece, an empty text gives none.
template <typename CharT, typename OutputIt>
void splitText(const std::basic_string<CharT>& text, CharT delimiter, OutputIt out)
{
    using String = std::basic_string<CharT>;
    typename String::size_type position = 0;
    while (position < text.size()) {
        const auto found = text.find(delimiter, position);
        if (found == String::npos) {
            *out++ = text.substr(position);
            return;
        }
        *out++ = text.substr(position, found - position);
        position = found + 1;
    }
}

template <typename OutputIt>
void split(const std::string& text, char delimiter, OutputIt out)
{
    splitText<char>(text, delimiter, out);
}

template <typename OutputIt>
void wsplit(const std::wstring& text, wchar_t delimiter, OutputIt out)
{
    splitText<wchar_t>(text, delimiter, out);
}

std::vector<std::string> split(const std::string& text, char delimiter);
std::vector<std::wstring> wsplit(const std::wstring& text, wchar_t delimiter);

} // namespace Utilities
