/*
 * Runs the client side of the certificate handshake over a Channel, with a Signer for the
 * certificate work. The calls go in order: first message, second, third, fourth. The client nonce
 * is drawn once at construction; the third message signs it together with the server nonce, the
 * fourth must return it, and it then salts the key derivation. A step that finds a missing or
 * wrong part throws, which ends the handshake.
 */
#include "handshake/PkiAuthenticationClient.h"

#include <openssl/crypto.h>

#include "Utilities/Exceptions.h"
#include "messages.pb.h"

namespace quilox
{
namespace
{
// A serial text of odd length ("0") reads as if it had a leading zero digit.
Utilities::Binary serialBytes(std::string hex)
{
    // Two hex digits make one byte: "1A3" becomes "01A3" and gives the bytes 01 A3.
    if (hex.size() % 2 != 0)
        hex.insert(hex.begin(), '0');
    Utilities::Binary bytes;
    try
    {
        bytes.fromHexString(hex);
    }
    catch (const Poco::Exception&)
    {
        // Text that is not hexadecimal is reported as a corrupted certificate, so callers see only
        // handshake errors.
        throw AuthCertificateIsCorrupted();
    }
    return bytes;
}

// The length is compared first because CRYPTO_memcmp reads length bytes from both sides. Its
// running time does not depend on where the bytes differ.
bool sameBytes(const std::string& a, const unsigned char* b, std::size_t length)
{
    return a.size() == length && CRYPTO_memcmp(a.data(), b, length) == 0;
}
} // namespace

PkiAuthenticationClient::PkiAuthenticationClient(Channel& channel, RandomGenerator<16>& nonceGenerator,
                                                 std::uint32_t serverId, std::unique_ptr<ClientInfoProvider> provider,
                                                 std::unique_ptr<Signer> signer, KeyDeriver& keyDeriver,
                                                 X509_STORE* store)
    : mChannel(channel),
      mNonceGenerator(nonceGenerator),
      mServerId(serverId),
      mSigner(std::move(signer)),
      mProvider(std::move(provider)),
      mKeyDeriver(keyDeriver),
      mStore(store)
{
    mClientNonce = mNonceGenerator.get();
}

// Wipes the nonce and the decrypted key before their memory is released.
PkiAuthenticationClient::~PkiAuthenticationClient()
{
    OPENSSL_cleanse(mClientNonce.data(), mClientNonce.size());
    if (!mDecryptedKey.empty())
        OPENSSL_cleanse(mDecryptedKey.data(), mDecryptedKey.size());
}

void PkiAuthenticationClient::prepareFirstMessage()
{
    messages::AsymmetricAuthenticationMessage1 proto;
    proto.set_user_name(mSigner->name());
    proto.set_cert_req(true);
    // Without a provider the message carries neither client info nor the token serial number.
    if (mProvider)
    {
        mProvider->fillBuffer(proto.mutable_client_info());
        // The serial is set after fillBuffer, so it replaces a token serial number the provider
        // may have written.
        const std::string serial = mSigner->serialNumber();
        if (serial.empty())
            throw AuthCertificateIsCorrupted();
        const Utilities::Binary bytes = serialBytes(serial);
        proto.mutable_client_info()->set_token_serial_number(bytes.data(), bytes.length());
    }
    mChannel.put(proto, FrameType::AsymmetricAuthentication1);
}

void PkiAuthenticationClient::parseSecondMessage()
{
    messages::AsymmetricAuthenticationMessage2 proto;
    mChannel.get(proto);
    // The exact size check must come before the copy, which always reads 16 bytes from the
    // server's string.
    if (proto.server_nonce().size() != kNonceLength || !proto.has_server_version())
        throw AuthMissingMessagePart();
    std::copy_n(reinterpret_cast<const unsigned char*>(proto.server_nonce().data()), kNonceLength,
                mServerNonce.begin());
    // The third and fourth steps test this flag, since an all-zero array alone would not show that
    // a nonce is missing.
    mHaveServerNonce = true;
    const auto& v = proto.server_version();
    mServerVersion = Version(static_cast<std::uint8_t>(v.major()), static_cast<std::uint8_t>(v.minor()),
                             static_cast<std::uint8_t>(v.release()), static_cast<std::uint16_t>(v.revision()));
}

void PkiAuthenticationClient::prepareThirdMessage()
{
    if (!mHaveServerNonce)
        throw AuthMissingMessagePart();
    // The signature covers these serialized bytes. The third message has no separate field for
    // them, as the CMS structure carries its content.
    messages::AsymmetricAuthenticationMessage3SignedContent content;
    content.set_client_nonce(mClientNonce.data(), mClientNonce.size());
    content.set_server_nonce(mServerNonce.data(), mServerNonce.size());
    content.set_server_id(mServerId);
    const std::string bytes = content.SerializeAsString();
    std::string error;
    const std::vector<unsigned char> signature =
        mSigner->sign(std::vector<unsigned char>(bytes.begin(), bytes.end()), error);
    messages::AsymmetricAuthenticationMessage3 proto;
    proto.set_signature(signature.data(), signature.size());
    mChannel.put(proto, FrameType::AsymmetricAuthentication3);
}

void PkiAuthenticationClient::parseFourthMessage()
{
    if (!mHaveServerNonce)
        throw AuthMismatchedMessages();
    messages::AsymmetricAuthenticationMessage4 proto;
    mChannel.get(proto);
    if (proto.signature().empty())
        throw AuthPkiIsNotConfigured();
    // Signer::verify skips the certificate chain check when its store is null, so a null store has
    // to be refused before the call.
    if (!mStore)
        throw AuthInvalidMessagePart("No trust store for the management servers' signatures");
    const auto content =
        mSigner->verify(std::vector<unsigned char>(proto.signature().begin(), proto.signature().end()), mStore);
    if (!content)
        throw AuthInvalidMessagePart();
    if (content->content.empty())
        throw AuthInvalidContent();
    // The validity period is judged on its own here, after the signature itself was accepted.
    if (content->notValidNow)
        throw AuthPkiIsNotConfigured();
    messages::AsymmetricAuthenticationMessage4SignedContent signedContent;
    if (!signedContent.ParseFromArray(content->content.data(), static_cast<int>(content->content.size())))
        throw AuthInvalidContent();
    // The signed user name and nonce tie the reply to this client and this run; a reply recorded
    // from another handshake carries a different nonce.
    if (signedContent.user_name() != mSigner->name())
        throw AuthMismatchedMessages();
    if (!sameBytes(signedContent.client_nonce(), mClientNonce.data(), kNonceLength))
        throw AuthMismatchedMessages();
    const std::string& encrypted = signedContent.encrypted_key();
    auto decrypted = mSigner->decrypt(std::vector<unsigned char>(encrypted.begin(), encrypted.end()));
    if (!decrypted)
        throw AuthCryptographyFailed();
    // A key left from an earlier call is wiped before the move assignment releases its buffer.
    if (!mDecryptedKey.empty())
        OPENSSL_cleanse(mDecryptedKey.data(), mDecryptedKey.size());
    mDecryptedKey = std::move(*decrypted);
    const Utilities::Binary key(mDecryptedKey.data(), static_cast<unsigned int>(mDecryptedKey.size()));
    // The session keys and user id are assigned only after every check and the derivation
    // succeeded, so a throw before this point leaves them unchanged.
    auto keys = mKeyDeriver.get(key, Utilities::Binary(mClientNonce.data(), kNonceLength));
    mSessionKey = std::move(keys.first);
    mSessionMacKey = std::move(keys.second);
    mUserId = static_cast<std::uint32_t>(signedContent.user_id());
}
} // namespace quilox
