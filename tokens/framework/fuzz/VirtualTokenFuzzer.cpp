// Opens arbitrary 65,536-byte files as virtual tokens and reads every open area.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzScratchDirectory.h"
#include "Utilities/TextConversions.h"
#include "VirtualToken.h"
#include "VirtualTokenCipher.h"
#include "VirtualTokenLayout.h"

namespace Layout = TokenLib::VirtualTokenLayout;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = fuzzScratchDirectory().file("token.usf");
    // Most inputs get a valid checksum so the fuzzer reaches past the header check.
    std::vector<unsigned char> file(Layout::fileSize, 0);
    std::copy(data, data + std::min(size, file.size()), file.begin());
    if (size > 0 && (data[0] & 1) == 0) {
        const auto sum = TokenLib::VirtualTokenCipher::headerChecksum(file.data());
        std::copy(sum.data(), sum.data() + sum.length(), file.begin() + Layout::checksumOffset);
    }
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(file.data(), 1, file.size(), out);
        std::fclose(out);
    }
    try {
        TokenLib::VirtualToken token(Utilities::from_utf8(path));
        token.open(TokenLib::Token::Plain, TokenLib::Token::User, Utilities::Binary(), Crypto::CipherEngine::Null);
        token.init(Utilities::Binary());
        (void)token.isAutoLogin();
        std::vector<unsigned char> buffer(Layout::freeSize);
        token.readMemory(TokenLib::Token::FreeMemory, 0, buffer.data(), static_cast<std::uint16_t>(Layout::freeSize),
                         Utilities::Binary());
        token.readMemory(TokenLib::Token::DeveloperMemory, 0, buffer.data(),
                         static_cast<std::uint16_t>(Layout::developerSize), Utilities::Binary());
        token.autoLogin(Utilities::Binary(16, 0));
    } catch (...) {
    }
    return 0;
}
