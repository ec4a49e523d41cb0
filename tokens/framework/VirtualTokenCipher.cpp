#include "VirtualTokenCipher.h"

#include <vector>

#include <Poco/Exception.h>
#include <openssl/crypto.h>

#include "Crypto/CipherEngine.h"
#include "Crypto/DigestEngine.h"
#include "Utilities/TextConversions.h"
#include "VirtualTokenLayout.h"

namespace TokenLib {
namespace VirtualTokenCipher {

namespace Layout = VirtualTokenLayout;

void mess(std::uint8_t start, unsigned char* buffer, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        buffer[i] ^= static_cast<unsigned char>((start + i) & 0xFF);
}

std::uint8_t scrambleStart(std::uint8_t seed, std::size_t offset)
{
    return static_cast<std::uint8_t>((seed + offset) & 0xFF);
}

Utilities::Binary offset2IV(std::size_t offset)
{
    Utilities::Binary iv(16, 0);
    std::uint64_t block = offset / 16;
    for (int i = 15; i >= 8; --i) {
        iv[static_cast<unsigned>(i)] = static_cast<unsigned char>(block & 0xFF);
        block >>= 8;
    }
    return iv;
}

void ctr(const Utilities::Binary& key, std::size_t offset, unsigned char* data, std::size_t length)
{
    if (length == 0)
        return;
    const std::size_t lead = offset % 16;
    std::vector<unsigned char> run(lead + length, 0);
    std::copy(data, data + length, run.begin() + static_cast<std::ptrdiff_t>(lead));
    auto engine = Crypto::CipherEngine::create(Crypto::CipherEngine::Aes256Ctr);
    engine->setPaddingState(false);
    engine->setKey(key);
    engine->encrypt(run.data(), static_cast<int>(run.size()), run.data(), offset2IV(offset - lead));
    std::copy(run.begin() + static_cast<std::ptrdiff_t>(lead), run.end(), data);
    OPENSSL_cleanse(run.data(), run.size());
}

std::string pinBytes(const std::wstring& pin)
{
    std::string utf8 = Utilities::to_utf8(pin);
    if (utf8.size() > Layout::maxPinBytes) {
        OPENSSL_cleanse(utf8.data(), utf8.size());
        throw Poco::InvalidArgumentException("PIN longer than 32 UTF-8 bytes");
    }
    return utf8;
}

Utilities::Binary sessionKey(const std::string& pinUtf8, const unsigned char* salt)
{
    const auto sha1 = Crypto::DigestEngine::create(Crypto::DigestEngine::Sha1);
    return sha1->generateKey(pinUtf8, Utilities::Binary(salt, Layout::saltSize), Layout::keyIterations,
                             static_cast<int>(Layout::sessionKeySize));
}

std::array<std::uint8_t, 4> pinCheck(const Utilities::Binary& sessionKey)
{
    std::array<std::uint8_t, 4> value = Layout::pinCheckConstant;
    for (std::size_t i = 0; i < value.size(); ++i)
        value[i] ^= sessionKey[static_cast<unsigned>(i)];
    return value;
}

Utilities::Binary headerChecksum(const unsigned char* header)
{
    const auto sha1 = Crypto::DigestEngine::create(Crypto::DigestEngine::Sha1);
    return sha1->digest(header, static_cast<int>(Layout::checksumOffset));
}

} // namespace VirtualTokenCipher
} // namespace TokenLib
