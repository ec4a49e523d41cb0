#include "Token.h"

namespace TokenLib {

Token::~Token() = default;

void Token::setName(const std::wstring& name) { mName = name; }

void Token::getPinRetryLeft(UserType, std::uint8_t&) {}

void Token::initSerialNumber(const Utilities::Binary& serial) { mSerialNumber = serial; }

void Token::init(const Utilities::Binary& serial)
{
    initSerialNumber(serial);
    initName();
}

} // namespace TokenLib
