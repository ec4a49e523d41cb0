/*
 * Builds the client's two messages of the token handshake and checks the server's two answers.
 * createMessage1 sends the first nonce, parseMessage2 keeps the server's nonce, createMessage3
 * derives the keys from both and sends an encrypted proof, and parseMessage4 checks the proof that
 * comes back. The steps share the nonces, the keys and one cipher object, so they must run in that
 * order: createMessage3 refuses to run without a server nonce, and parseMessage4 without a
 * handshake key.
 */
#include "handshake/SymmetricAuthenticationProtocolClient.h"

#include <algorithm>

#include <openssl/crypto.h>

#include "Crypto/DigestEngine.h"
#include "framing/LittleEndian.h"
#include "framing/PayloadParse.h"
#include "Utilities/Exceptions.h"
#include "messages.pb.h"

namespace quilox
{
namespace
{
bool sameBytes(const unsigned char* a, const unsigned char* b, std::size_t length)
{
    return CRYPTO_memcmp(a, b, length) == 0;
}
} // namespace

SymmetricAuthenticationProtocolClient::SymmetricAuthenticationProtocolClient(
    Poco::BasicFIFOBuffer<char>& out, std::uint32_t userId, std::uint32_t serverId,
    std::unique_ptr<ClientInfoProvider> clientInfo, std::unique_ptr<PasswordGenerator> passwordGenerator,
    std::unique_ptr<RandomGenerator<16>> nonceGenerator)
    : AuthenticationProtocolClient(out, userId, serverId),
      mMessage3Iv(16u),
      mCipher(Crypto::CipherEngine::create(Crypto::CipherEngine::Zelk2FastCbc)),
      mClientInfo(std::move(clientInfo)),
      mPasswordGenerator(std::move(passwordGenerator)),
      mNonceGenerator(std::move(nonceGenerator))
{
    mFirstNonce = mNonceGenerator->get();
    mSecondNonce = mNonceGenerator->get();
    // Without padding the cipher takes whole blocks only, so createMessage3 rounds its plaintext
    // up itself.
    mCipher->setPaddingState(false);
}

SymmetricAuthenticationProtocolClient::~SymmetricAuthenticationProtocolClient()
{
    // A plain memset just before the object dies could be optimised away; OPENSSL_cleanse is not.
    OPENSSL_cleanse(mFirstNonce.data(), mFirstNonce.size());
    OPENSSL_cleanse(mSecondNonce.data(), mSecondNonce.size());
}

void SymmetricAuthenticationProtocolClient::createMessage1()
{
    messages::SymmetricAuthenticationMessage1 proto;
    proto.set_user_id(mUserId);
    proto.set_client_nonce(mFirstNonce.data(), mFirstNonce.size());
    if (mClientInfo)
        mClientInfo->fillBuffer(proto.mutable_client_info());
    Message message(FrameType::SymmetricAuthentication1);
    message.setPayload(proto);
    message.serialize(mOut, false, Utilities::Binary());
}

void SymmetricAuthenticationProtocolClient::parseMessage2(const Message& message)
{
    const auto proto = parsePayload<messages::SymmetricAuthenticationMessage2>(message);
    if (proto.server_nonce().size() != kNonceLength)
        throw InvalidAuthenticationKeyException("Server nonce is not 16 bytes long");
    mServerNonce.set(reinterpret_cast<const unsigned char*>(proto.server_nonce().data()), kNonceLength);
    mAuthenticationType = proto.authentication_type();
    setServerVersion(proto);
}

void SymmetricAuthenticationProtocolClient::setServerVersion(const messages::SymmetricAuthenticationMessage2& message)
{
    if (!message.has_server_version())
        return;
    const auto& v = message.server_version();
    mServerVersion = Version(v.major(), v.minor(), v.release(), v.revision());
}

// The digest of both nonces is transformed in place by the password generator, and its hex text
// becomes the password, with the nonces as salt. One output of three key lengths is cut into
// handshake, session and MAC key; with 32-byte keys these would be bytes 0-31, 32-63 and 64-95.
// The parts are XORed into the fields, so earlier contents count and a second call would mix
// again.
void SymmetricAuthenticationProtocolClient::involvePskInSymmetricKey()
{
    const Utilities::Binary s = Utilities::Binary(mFirstNonce.data(), kNonceLength) + mServerNonce;
    const int keyLength = mCipher->keyLength();
    auto sha256 = Crypto::DigestEngine::create(Crypto::DigestEngine::Sha256);
    Utilities::Binary p = sha256->digest(s.data(), static_cast<int>(s.length()));
    mPasswordGenerator->generate(p);
    std::string h = p.toHexString();
    const Utilities::Binary k = sha256->generateKey(h, s, 1, 3 * keyLength);
    OPENSSL_cleanse(&h[0], h.size());
    const auto length = static_cast<unsigned int>(keyLength);
    mHandshakeKey ^= k.mid(0, length);
    mSessionCryptoKey ^= k.mid(length, length);
    mSessionMacKey ^= k.mid(2 * length, length);
}

void SymmetricAuthenticationProtocolClient::createMessage3()
{
    if (mServerNonce.length() != kNonceLength)
        throw InvalidAuthenticationKeyException("No server nonce to answer");
    involvePskInSymmetricKey();
    // parseMessage4 decrypts with this same cipher and does not set the key again.
    mCipher->setKey(mHandshakeKey);

    const int block = mCipher->blockSize();
    // Rounds up to whole blocks: with 16-byte blocks, (36 + 15) / 16 * 16 = 48, which leaves 12
    // zero bytes after the id.
    const int length = (static_cast<int>(kProofLength) + block - 1) / block * block;
    Utilities::Binary fields(static_cast<unsigned int>(length), 0);
    // The layout is second nonce at 0, server nonce at 16, server id at 32. The server's proof has
    // the nonces the other way round and the user id last.
    std::copy(mSecondNonce.begin(), mSecondNonce.end(), fields.data());
    std::copy_n(mServerNonce.data(), kNonceLength, fields.data() + kNonceLength);
    le::put32(fields.data() + 2 * kNonceLength, mServerId);
    Utilities::Binary encrypted(static_cast<unsigned int>(mCipher->requiredOutputBufferSize(length)), 0);
    const int written = mCipher->encrypt(fields.data(), length, encrypted.data(), mMessage3Iv);

    messages::SymmetricAuthenticationMessage3 proto;
    proto.set_random_sequence(mMessage3Iv.data(), mMessage3Iv.length());
    proto.set_encrypted_fields(encrypted.data(), static_cast<std::size_t>(written));
    Message message(FrameType::SymmetricAuthentication3);
    message.setPayload(proto);
    message.serialize(mOut, false, Utilities::Binary());
}

void SymmetricAuthenticationProtocolClient::parseMessage4(const Message& message)
{
    // The handshake key stays empty until createMessage3 has run, and until then the cipher has no
    // key to decrypt with.
    if (mHandshakeKey.length() == 0)
        throw InvalidAuthenticationKeyException("Fourth message before the third");
    const auto proto = parsePayload<messages::SymmetricAuthenticationMessage4>(message);
    const std::string& c = proto.encrypted_fields();
    const auto block = static_cast<std::size_t>(mCipher->blockSize());
    // Both tests are needed: with 16-byte blocks, 36 bytes pass the first but not the second, and
    // 48 is the shortest length accepted.
    if (c.size() < kProofLength || c.size() % block != 0)
        throw InvalidAuthenticationKeyException("Server proof has a bad length");
    if (proto.random_sequence().size() != static_cast<std::size_t>(mCipher->ivLength()))
        throw InvalidAuthenticationKeyException("Server proof has a bad IV");
    mMessage4Iv.set(reinterpret_cast<const unsigned char*>(proto.random_sequence().data()),
                    static_cast<unsigned int>(proto.random_sequence().size()));

    Utilities::Binary plain(static_cast<unsigned int>(mCipher->requiredOutputBufferSize(static_cast<int>(c.size()))), 0);
    const int length = mCipher->decrypt(reinterpret_cast<const unsigned char*>(c.data()), static_cast<int>(c.size()),
                                        plain.data(), mMessage4Iv);
    // The comparisons below read bytes 0 to 35 of the plaintext, so that many must really have
    // been decrypted.
    if (length < static_cast<int>(kProofLength))
        throw InvalidAuthenticationKeyException("Server proof is too short");
    // The three comparisons are finished before the first throw, so the work done does not depend
    // on which field differs.
    const bool nonceEcho = sameBytes(plain.data(), mServerNonce.data(), kNonceLength);
    const bool clientEcho = sameBytes(plain.data() + kNonceLength, mSecondNonce.data(), kNonceLength);
    const bool userEcho = le::get32(plain.data() + 2 * kNonceLength) == mUserId;
    if (!nonceEcho)
        throw InvalidAuthenticationKeyException("Server nonce echo differs");
    if (!clientEcho)
        throw InvalidAuthenticationKeyException("Client nonce echo differs");
    if (!userEcho)
        throw InvalidAuthenticationKeyException("User id differs");
}
} // namespace quilox
