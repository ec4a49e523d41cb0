// Line filter for the UTF-8 check: "D <hex bytes>" prints the decoded code points in hex,
// "E <hex code points>" prints the encoded bytes in hex; "=" starts every answer.
#include "Utilities/TextConversions.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

int main()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line.size() > 2 ? line.substr(2) : std::string());
        std::ostringstream out;
        out << '=';
        if (!line.empty() && line[0] == 'D') {
            std::string bytes;
            unsigned int value;
            while (in >> std::hex >> value)
                bytes.push_back(static_cast<char>(value));
            for (wchar_t c : Utilities::from_utf8(bytes))
                out << ' ' << std::hex << static_cast<unsigned long>(static_cast<uint32_t>(c));
        } else {
            std::wstring wide;
            unsigned long value;
            while (in >> std::hex >> value)
                wide.push_back(static_cast<wchar_t>(value));
            for (char c : Utilities::to_utf8(wide))
                out << ' ' << std::hex << static_cast<unsigned int>(static_cast<unsigned char>(c));
        }
        std::cout << out.str() << '\n';
    }
    return 0;
}
