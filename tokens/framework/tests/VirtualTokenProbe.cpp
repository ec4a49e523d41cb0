// Drives a virtual token file from the command line for the Python file-format check.
//   probe PATH create SERIALHEX PIN
//   probe PATH dump PIN            name, serial, every area as hex, one "key=value" per line
//   probe PATH autodump KEYHEX     the same after an auto-login
//   probe PATH setkey PIN INDEX HEX
//   probe PATH write PIN MEMORYTYPE OFFSET HEX
//   probe PATH changepin OLD NEW
//   probe PATH setautologin KEYHEX PIN
//   probe PATH setname NAME
#include <iostream>
#include <string>
#include <vector>

#include <Poco/Exception.h>

#include "Utilities/TextConversions.h"
#include "VirtualToken.h"
#include "VirtualTokenLayout.h"

using TokenLib::Token;
using TokenLib::VirtualToken;
namespace Layout = TokenLib::VirtualTokenLayout;

namespace {

std::wstring wide(const std::string& text) { return Utilities::from_utf8(text); }

std::string area(VirtualToken& token, Token::MemoryType type, std::size_t size)
{
    Utilities::Binary bytes(static_cast<unsigned>(size), 0);
    token.readMemory(type, 0, bytes.data(), static_cast<std::uint16_t>(size), Utilities::Binary());
    return bytes.toHexString();
}

void dump(VirtualToken& token)
{
    token.init(Utilities::Binary());
    std::cout << "name=" << Utilities::to_utf8(token.name()) << "\n";
    std::cout << "serial=" << token.serialNumber().toHexString() << "\n";
    std::cout << "autologin=" << (token.isAutoLogin() ? 1 : 0) << "\n";
    std::string slots;
    for (unsigned i = 0; i < Layout::keySlotCount; ++i) {
        // A slot's key is reached through encryption only: AES-256-ECB of a zero block under it
        // names it exactly, which the checker recomputes.
        unsigned char zero[16] = {};
        unsigned char out[16];
        std::uint16_t outLength = 16;
        token.encrypt(Crypto::CipherEngine::Aes256Ecb, Token::KeyType{}, static_cast<std::uint8_t>(i),
                      Utilities::Binary(16, 0), zero, 16, out, outLength);
        slots += Utilities::Binary(out, 16).toHexString();
    }
    std::cout << "slots=" << slots << "\n";
    std::cout << "developer=" << area(token, Token::DeveloperMemory, Layout::developerSize) << "\n";
    std::cout << "user=" << area(token, Token::UserMemory, Layout::userSize) << "\n";
    std::cout << "free=" << area(token, Token::FreeMemory, Layout::freeSize) << "\n";
}

int run(const std::vector<std::string>& a)
{
    if (a.size() < 3)
        return 2;
    const std::wstring path = wide(a[1]);
    const std::string& command = a[2];
    if (command == "create" && a.size() == 5) {
        VirtualToken::create(path, Utilities::Binary(a[3]), wide(a[4]));
        return 0;
    }
    VirtualToken token(path);
    token.open(Token::Plain, Token::User, Utilities::Binary(), Crypto::CipherEngine::Null);
    if (command == "dump" && a.size() == 4) {
        token.login(Token::User, wide(a[3]));
        dump(token);
    } else if (command == "autodump" && a.size() == 4) {
        token.autoLogin(Utilities::Binary(a[3]));
        dump(token);
    } else if (command == "setkey" && a.size() == 6) {
        token.login(Token::User, wide(a[3]));
        token.setKey(Token::Access{1}, static_cast<std::uint8_t>(std::stoul(a[4])), Utilities::Binary(a[5]),
                     Crypto::CipherEngine::Null);
    } else if (command == "write" && a.size() == 7) {
        token.login(Token::User, wide(a[3]));
        const Utilities::Binary data(a[6]);
        token.writeMemory(static_cast<Token::MemoryType>(std::stoi(a[4])),
                          static_cast<std::uint16_t>(std::stoul(a[5])), data.data(),
                          static_cast<std::uint16_t>(data.length()), Utilities::Binary());
    } else if (command == "changepin" && a.size() == 5) {
        token.changePIN(Token::User, wide(a[3]), wide(a[4]));
    } else if (command == "setautologin" && a.size() == 5) {
        token.setAutoLogin(wide(a[4]), Utilities::Binary(a[3]));
    } else if (command == "setname" && a.size() == 4) {
        token.setName(wide(a[3]));
    } else {
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const int status = run(std::vector<std::string>(argv, argv + argc));
        if (status == 2)
            std::cerr << "usage: see the header of VirtualTokenProbe.cpp\n";
        return status;
    } catch (const Poco::Exception& e) {
        std::cerr << e.className() << ": " << e.displayText() << "\n";
        return 1;
    }
}
