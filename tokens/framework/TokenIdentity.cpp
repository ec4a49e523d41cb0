#include "TokenIdentity.h"

#include <cwctype>

#include <Poco/Exception.h>

namespace TokenLib {

Utilities::Binary identityToSerial(const std::wstring& identity)
{
    std::string hex;
    hex.reserve(identity.size() + 1);
    if (identity.size() % 2 != 0)
        hex.push_back('0');
    for (const wchar_t c : identity) {
        if (c > 0x7f || !std::iswxdigit(static_cast<wint_t>(c)))
            throw Poco::InvalidArgumentException("token identity is not hexadecimal");
        hex.push_back(static_cast<char>(c));
    }
    return Utilities::Binary(hex);
}

} // namespace TokenLib
