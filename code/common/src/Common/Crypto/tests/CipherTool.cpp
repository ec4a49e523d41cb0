// Line-oriented driver of the cipher engines for the Python cross-check.
// Input lines: "E|D <cipher> <padding 0|1> <key hex> <iv hex> <data hex>", "-" for empty hex.
// Output lines: the result in hex ("-" when empty), or "ERR <exception name>".
#include "Crypto/CipherEngine.h"
#include "Crypto/OpenSSLProviders.h"

#include <Poco/Exception.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

Utilities::Binary fromHex(const std::string& text)
{
    return text == "-" ? Utilities::Binary() : Utilities::Binary(text);
}

std::string run(const std::string& line)
{
    std::istringstream fields(line);
    std::string op, keyHex, ivHex, dataHex;
    int cipher = 0;
    int padding = 0;
    if (!(fields >> op >> cipher >> padding >> keyHex >> ivHex >> dataHex))
        return "ERR malformed line";
    try {
        auto engine = Crypto::CipherEngine::create(static_cast<Crypto::CipherEngine::Cipher>(cipher));
        engine->setKey(fromHex(keyHex));
        engine->setPaddingState(padding != 0);
        const Utilities::Binary data = fromHex(dataHex);
        const int length = static_cast<int>(data.length());
        std::vector<unsigned char> out(static_cast<size_t>(engine->requiredOutputBufferSize(length)));
        const int written = op == "E" ? engine->encrypt(data.data(), length, out.data(), fromHex(ivHex))
                                      : engine->decrypt(data.data(), length, out.data(), fromHex(ivHex));
        const Utilities::Binary result(out.data(), static_cast<unsigned int>(written));
        return written == 0 ? "-" : result.toHexString(0);
    } catch (const Poco::Exception& e) {
        return std::string("ERR ") + e.name();
    }
}

} // namespace

int main()
{
    Crypto::loadOpenSSLProviders();
    std::string line;
    while (std::getline(std::cin, line))
        std::cout << run(line) << '\n';
    return 0;
}
