#include "LibraryFixture.h"
#include "RunProgram.h"

#include "commands/Brix3FileCommands.h"
#include "commands/Brix3InfoCommands.h"
#include "device/CBrix.h"

#include <openssl/rand.h>

#include <fstream>

namespace {

using namespace Brix3;
using Brix3Test::hex;
using Brix3Test::LibraryFixture;
using Brix3Test::runProgram;

std::string hexOf(const std::vector<unsigned char>& bytes)
{
    return hex(bytes.data(), bytes.size());
}

std::vector<unsigned char> randomBytes(std::size_t length)
{
    std::vector<unsigned char> bytes(length);
    EXPECT_EQ(RAND_bytes(bytes.data(), static_cast<int>(length)), 1);
    return bytes;
}

// What the independent python3-cryptography check prints.
std::string check(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"/usr/bin/python3", BRIX3_RSA_CHECK});
    std::string out;
    EXPECT_EQ(runProgram(arguments, &out), 0) << arguments[2];
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

struct SignatureCase
{
    std::uint8_t algorithm;
    const char* hash;
    std::size_t digestLength;
};

const SignatureCase kSignatures[] = {
    {kSignSha1, "sha1", 20}, {kSignSha256, "sha256", 32}, {kSignSha384, "sha384", 48}, {kSignSha512, "sha512", 64}};

struct PaddingCase
{
    std::uint8_t padding;
    const char* name;
};

const PaddingCase kPaddings[] = {{kPaddingPkcs1, "pkcs1"}, {kPaddingOaep, "oaep"}};

constexpr std::size_t kAnswerRoom = 2000;

class Brix3KeyPairs : public LibraryFixture
{
protected:
    Brix3KeyPairs() { readTimeoutMs = 120000; }

    void open()
    {
        ASSERT_EQ(OpenDevice(0, 0, 0, nullptr, 0, 0, context, nullptr), 0);
        ASSERT_EQ(context->currentLevel, 3u);
    }

    Status generate(std::uint8_t index, std::uint16_t bits, std::uint8_t attributes, _PublicKey& publicKey,
                    _AsymmetricKey* pair = nullptr)
    {
        return GenerateKeyPair(index, kKeyPairRsa, bits, 65537, attributes, 0, nullptr, 0, kAnswerRoom, &publicKey,
                               pair, context, nullptr);
    }

    std::vector<unsigned char> sign(std::uint8_t index, const SignatureCase& c,
                                    const std::vector<unsigned char>& digest)
    {
        std::vector<unsigned char> signature(512);
        std::size_t length = signature.size();
        EXPECT_EQ(Sign(index, c.algorithm, digest.data(), digest.size(), signature.data(), &length, context), 0)
            << c.hash;
        signature.resize(length);
        return signature;
    }

    std::string verifiedBy(const _PublicKey& key, const SignatureCase& c, const std::vector<unsigned char>& digest,
                           const std::vector<unsigned char>& signature)
    {
        return check({"verify", hexOf(key.modulus), hexOf(key.publicExponent), c.hash, hexOf(digest),
                      hexOf(signature)});
    }

    // RSA key, certificate and PKCS#12 files made with the openssl command line.
    std::string makeFiles(const std::string& kind)
    {
        const std::string base = scratch + "/" + kind;
        std::vector<std::string> request = {"openssl", "req", "-x509", "-nodes", "-keyout", base + ".key", "-out",
                                            base + ".pem", "-subj", "/CN=brix3 " + kind, "-days", "2"};
        if (kind == "rsa") {
            request.insert(request.end(), {"-newkey", "rsa:2048"});
        } else {
            request.insert(request.end(), {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"});
        }
        const std::vector<std::vector<std::string>> commands = {
            request,
            {"openssl", "x509", "-in", base + ".pem", "-outform", "DER", "-out", base + ".cer"},
            {"openssl", "x509", "-in", base + ".pem", "-out", base + "-pem.cer"},
            {"openssl", "pkcs12", "-export", "-in", base + ".pem", "-inkey", base + ".key", "-out", base + ".PFX",
             "-passout", "pass:secret"},
        };
        for (const auto& command : commands) {
            EXPECT_EQ(runProgram(command, nullptr, true), 0) << command[1];
        }
        return base;
    }

    std::string writeFile(const std::string& name, const std::vector<unsigned char>& bytes)
    {
        const std::string path = scratch + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    static std::vector<unsigned char> fileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(Brix3KeyPairs, GeneratedPairAgainstAnIndependentPeer)
{
    open();
    _PublicKey publicKey;
    _AsymmetricKey generated;
    ASSERT_EQ(generate(2, 1024, kAttributeExportable, publicKey, &generated), 0);
    EXPECT_EQ(publicKey.keyBits, 1024);
    EXPECT_EQ(publicKey.modulus.size(), 128u);
    EXPECT_EQ(hexOf(publicKey.publicExponent), "010001");
    _AsymmetricKey exported;
    ASSERT_EQ(ExportKeyPair(2, &exported, context), 0);
    EXPECT_EQ(exported.modulus, publicKey.modulus);
    EXPECT_EQ(exported.privateExponent, generated.privateExponent);
    const std::vector<std::string> privateNumbers = {hexOf(exported.modulus), hexOf(exported.publicExponent),
                                                     hexOf(exported.privateExponent), hexOf(exported.prime1),
                                                     hexOf(exported.prime2)};
    std::vector<std::string> pairCheck = {"pair"};
    pairCheck.insert(pairCheck.end(), privateNumbers.begin(), privateNumbers.end());
    EXPECT_EQ(check(pairCheck), "valid");

    for (const SignatureCase& c : kSignatures) {
        const auto digest = randomBytes(c.digestLength);
        auto signature = sign(2, c, digest);
        ASSERT_EQ(signature.size(), 128u) << c.hash;
        EXPECT_EQ(verifiedBy(publicKey, c, digest, signature), "valid") << c.hash;
        EXPECT_EQ(Verify(3, 2, c.algorithm, digest.data(), digest.size(), signature.data(), signature.size(), context),
                  0)
            << c.hash;
        signature[10] ^= 1;
        EXPECT_EQ(verifiedBy(publicKey, c, digest, signature), "invalid") << c.hash;
        EXPECT_EQ(Verify(3, 2, c.algorithm, digest.data(), digest.size(), signature.data(), signature.size(), context),
                  0x6300)
            << c.hash;
    }

    for (const PaddingCase& c : kPaddings) {
        const auto message = randomBytes(40);
        // Encrypted by the peer with the exported key, decrypted on the token.
        const auto sealed = Brix3Test::unhex(
            check({"encrypt", hexOf(exported.modulus), hexOf(exported.publicExponent), c.name, hexOf(message)}));
        std::vector<unsigned char> opened(256);
        std::size_t length = opened.size();
        ASSERT_EQ(PrivateDecrypt(2, c.padding, sealed.data(), sealed.size(), opened.data(), &length, context), 0)
            << c.name;
        opened.resize(length);
        EXPECT_EQ(opened, message) << c.name;
        // Encrypted on the token, decrypted by the peer with the exported key.
        std::vector<unsigned char> onToken(256);
        length = onToken.size();
        ASSERT_EQ(PublicEncrypt(3, 2, c.padding, message.data(), message.size(), onToken.data(), &length, context), 0)
            << c.name;
        onToken.resize(length);
        std::vector<std::string> decrypt = {"decrypt"};
        decrypt.insert(decrypt.end(), privateNumbers.begin(), privateNumbers.end());
        decrypt.insert(decrypt.end(), {c.name, hexOf(onToken)});
        EXPECT_EQ(check(decrypt), hexOf(message)) << c.name;
    }
    // The token refuses an Le too short for the signature.
    const auto digest = randomBytes(32);
    std::vector<unsigned char> signature(64);
    std::size_t length = signature.size();
    EXPECT_EQ(Sign(2, kSignSha256, digest.data(), digest.size(), signature.data(), &length, context), 0x6700);
}

TEST_F(Brix3KeyPairs, PairThatIsNotExportableKeepsItsPrivateHalf)
{
    open();
    _PublicKey publicKey;
    _AsymmetricKey pair;
    pair.privateExponent = {1, 2, 3};
    ASSERT_EQ(generate(4, 1024, 0, publicKey, &pair), 0);
    EXPECT_TRUE(pair.privateExponent.empty());
    EXPECT_TRUE(pair.modulus.empty());
    _AsymmetricKey exported;
    EXPECT_EQ(ExportKeyPair(4, &exported, context), 0x6982);
    _PublicKey read;
    ASSERT_EQ(GetPublicKey(3, 4, &read, context), 0);
    EXPECT_EQ(read.modulus, publicKey.modulus);
    EXPECT_EQ(read.keyBits, 1024);
    const auto digest = randomBytes(32);
    EXPECT_EQ(verifiedBy(read, kSignatures[1], digest, sign(4, kSignatures[1], digest)), "valid");
    // The key belongs to level 3: level 1 has none.
    EXPECT_EQ(GetPublicKey(1, 4, &read, context), 0x6A88);
    EXPECT_EQ(generate(4, 1024, 0, publicKey), 0x6A89) << "the reference is taken";

    ASSERT_EQ(DeleteKeyPair(4, context), 0);
    std::vector<unsigned char> signature(128);
    std::size_t length = signature.size();
    EXPECT_EQ(Sign(4, kSignSha256, digest.data(), digest.size(), signature.data(), &length, context), 0x6A88);
    EXPECT_EQ(DeleteKeyPair(4, context), 0x6A82);
    EXPECT_EQ(generate(4, 1024, 0, publicKey), 0) << "the reference is free again";
}

TEST_F(Brix3KeyPairs, EveryModulusSize)
{
    open();
    std::uint8_t index = 10;
    for (const std::uint16_t bits : {512, 1024, 2048, 4096}) {
        _PublicKey publicKey;
        ASSERT_EQ(generate(index, bits, 0, publicKey), 0) << bits;
        EXPECT_EQ(publicKey.keyBits, bits);
        EXPECT_EQ(publicKey.modulus.size() * 8, bits);
        const auto digest = randomBytes(20);
        EXPECT_EQ(verifiedBy(publicKey, kSignatures[0], digest, sign(index, kSignatures[0], digest)), "valid") << bits;
        index = static_cast<std::uint8_t>(index + 2);
    }
}

TEST_F(Brix3KeyPairs, GenerateCommandOnTheWire)
{
    open();
    apdus();
    _PublicKey publicKey;
    const unsigned char seed[] = {'a', 'b', 'c'};
    ASSERT_EQ(GenerateKeyPair(2, kKeyPairRsa, 1024, 65537, kAttributeExportable, 3, seed, sizeof seed, 1500,
                              &publicKey, nullptr, context, nullptr),
              0);
    ASSERT_EQ(GenerateKeyPair(4, kKeyPairRsa, 512, 3, 0, 0, nullptr, 0, 200, &publicKey, nullptr, context, nullptr),
              0);
    EXPECT_EQ(hexOf(publicKey.publicExponent), "03");
    std::vector<std::string> sent;
    for (const auto& apdu : apdus()) {
        if (apdu.substr(2, 2) == "46") {
            sent.push_back(apdu);
        }
    }
    ASSERT_EQ(sent.size(), 2u);
    // 80 algorithm, 82 exponent, C6 modulus bytes, 8C rules (read allowed or not), C5 value, C4 seed; Le.
    EXPECT_EQ(sent[0], "004684020000" "1f" "800101" "820400010001" "c6020080" "8c087f00ff0000ff0000" "c50103"
                       "c403616263" "05dc");
    EXPECT_EQ(sent[1], "00468404" "1a" "800101" "820400000003" "c6020040" "8c087f00ff0000ff00ff" "c50100" "c8");
}

TEST_F(Brix3KeyPairs, ImportedPairWithoutPrimesIsCompleted)
{
    open();
    _PublicKey publicKey;
    _AsymmetricKey original;
    ASSERT_EQ(generate(2, 1024, kAttributeExportable, publicKey, &original), 0);
    _AsymmetricKey withoutPrimes = original;
    withoutPrimes.prime1.clear();
    withoutPrimes.prime2.clear();
    ASSERT_EQ(ImportKeyPair(6, kAttributeExportable, &withoutPrimes, context), 0);
    _AsymmetricKey back;
    ASSERT_EQ(ExportKeyPair(6, &back, context), 0);
    EXPECT_EQ(back.modulus, original.modulus);
    EXPECT_EQ(back.privateExponent, original.privateExponent);
    const bool samePrimes = (back.prime1 == original.prime1 && back.prime2 == original.prime2)
                            || (back.prime1 == original.prime2 && back.prime2 == original.prime1);
    EXPECT_TRUE(samePrimes);
    const auto digest = randomBytes(32);
    EXPECT_EQ(verifiedBy(publicKey, kSignatures[1], digest, sign(6, kSignatures[1], digest)), "valid");

    // Exponents that do not belong together reach nothing on the token.
    _AsymmetricKey damaged = withoutPrimes;
    damaged.privateExponent.back() ^= 2;
    apdus();
    EXPECT_EQ(ImportKeyPair(8, kAttributeExportable, &damaged, context), kInvalidAsymmetricKey);
    damaged.privateExponent.clear();
    EXPECT_EQ(ImportKeyPair(8, kAttributeExportable, &damaged, context), kTlvPrivateExponent);
    EXPECT_TRUE(apdus().empty());
    // A pair written without the right to read it back.
    ASSERT_EQ(ImportKeyPair(8, 0, &original, context), 0);
    EXPECT_EQ(ExportKeyPair(8, &back, context), 0x6982);
    const auto sha1 = randomBytes(20);
    EXPECT_EQ(verifiedBy(publicKey, kSignatures[0], sha1, sign(8, kSignatures[0], sha1)), "valid");
    EXPECT_EQ(ImportKeyPair(8, 0, &original, context), 0x6A89) << "the reference is taken";
}

TEST_F(Brix3KeyPairs, CertificatesStoreRetrieveAndDelete)
{
    open();
    const std::string rsa = makeFiles("rsa");
    const struct
    {
        const char* what;
        std::string path;
        std::uint8_t index;
    } stored[] = {{"pem", rsa + ".pem", 1}, {"der", rsa + ".cer", 2}};
    for (const auto& s : stored) {
        ASSERT_EQ(StoreCertificate(s.index, kAttributeExportable, s.path.c_str(), context), 0) << s.what;
        const auto selects = apdus();
        ASSERT_FALSE(selects.empty());
        EXPECT_EQ(selects.back().substr(0, 10), "00a408040a") << "the PIN file is selected again";
        EXPECT_EQ(selects.back().substr(selects.back().size() - 4), "fff0");
        const auto bytes = fileBytes(s.path);
        std::vector<unsigned char> back(4096);
        std::size_t length = back.size();
        ASSERT_EQ(RetrieveCertificate(3, s.index, back.data(), &length, context), 0) << s.what;
        back.resize(length);
        EXPECT_EQ(back, bytes) << s.what;
        length = bytes.size() - 1;
        EXPECT_EQ(RetrieveCertificate(3, s.index, back.data(), &length, context), kBufferTooSmall) << s.what;
        EXPECT_EQ(length, bytes.size()) << "the size needed";
    }
    // A certificate of 5000 bytes goes in pieces of 2048 both ways.
    const auto big = randomBytes(5000);
    ASSERT_EQ(StoreCertificate(4, kAttributeExportable, writeFile("big.cer", big).c_str(), context), 0);
    std::vector<unsigned char> back(6000);
    std::size_t length = back.size();
    apdus();
    ASSERT_EQ(RetrieveCertificate(3, 4, back.data(), &length, context), 0);
    back.resize(length);
    EXPECT_EQ(back, big);
    std::vector<std::string> reads;
    for (const auto& apdu : apdus()) {
        if (apdu.substr(2, 2) == "b0") {
            reads.push_back(apdu);
        }
    }
    EXPECT_EQ(reads, (std::vector<std::string>{"00b00000000800", "00b00800000800", "00b01000000388"}));

    EXPECT_EQ(RetrieveCertificate(1, 2, back.data(), &length, context), 0x6A82) << "level 1 holds none";
    ASSERT_EQ(StoreCertificate(6, 0, (rsa + ".pem").c_str(), context), 0);
    length = back.size();
    EXPECT_EQ(RetrieveCertificate(3, 6, back.data(), &length, context), 0x6982) << "stored unreadable";
    EXPECT_EQ(StoreCertificate(2, kAttributeExportable, (rsa + ".pem").c_str(), context), 0x6A89);
    ASSERT_EQ(DeleteCertificate(2, context), 0);
    length = back.size();
    EXPECT_EQ(RetrieveCertificate(3, 2, back.data(), &length, context), 0x6A82);
    EXPECT_EQ(DeleteCertificate(2, context), 0x6A82);
}

TEST_F(Brix3KeyPairs, KeyOfAPkcs12FileSignsVerifiably)
{
    open();
    const std::string rsa = makeFiles("rsa");
    // The extension is compared ignoring case.
    ASSERT_EQ(ImportCertificate(8, 0, (rsa + ".PFX").c_str(), "secret", context), 0);
    for (const SignatureCase& c : kSignatures) {
        const auto digest = randomBytes(c.digestLength);
        const auto signature = sign(8, c, digest);
        EXPECT_EQ(check({"verify-cert", rsa + ".pem", c.hash, hexOf(digest), hexOf(signature)}), "valid") << c.hash;
    }
    _PublicKey publicKey;
    ASSERT_EQ(GetPublicKey(3, 8, &publicKey, context), 0);
    EXPECT_EQ(publicKey.keyBits, 2048);
    // A certificate file holds only the public half: the pair is incomplete.
    apdus();
    EXPECT_EQ(ImportCertificate(10, kAttributeExportable, (rsa + ".cer").c_str(), nullptr, context),
              kTlvPrivateExponent);
    EXPECT_EQ(ImportCertificate(10, kAttributeExportable, (rsa + "-pem.cer").c_str(), nullptr, context),
              kTlvPrivateExponent);
    EXPECT_TRUE(apdus().empty());
}

TEST_F(Brix3KeyPairs, ErrorCodesOfTheTable)
{
    open();
    const std::string rsa = makeFiles("rsa");
    const std::string ec = makeFiles("ec");
    const std::string garbage = writeFile("garbage.cer", {1, 2, 3, 4});
    const std::string tooLarge = writeFile("large.pem", std::vector<unsigned char>(0x8000, 'A'));
    const std::string empty = writeFile("empty.pem", {});
    _PublicKey publicKey;
    // An odd index is refused before the pair is looked at.
    _AsymmetricKey pair;
    unsigned char buffer[256] = {1};
    std::size_t length = sizeof buffer;
    const auto room = [&] {
        length = sizeof buffer;
        return &length;
    };
    apdus();
    const struct
    {
        const char* what;
        Status got;
        Status want;
    } cases[] = {
        {"generate odd", generate(3, 1024, 0, publicKey), kOddReference},
        {"generate 768 bits", generate(2, 768, 0, publicKey), kInvalidCase},
        {"generate 3072 bits", generate(2, 3072, 0, publicKey), kInvalidCase},
        {"generate no room", GenerateKeyPair(2, kKeyPairRsa, 1024, 65537, 0, 0, nullptr, 0, 0, &publicKey, nullptr,
                                             context, nullptr),
         kBadArgument},
        {"import odd", ImportKeyPair(1, 0, &pair, context), kOddReference},
        {"export odd", ExportKeyPair(5, &pair, context), kOddReference},
        {"delete odd", DeleteKeyPair(7, context), kOddReference},
        {"certificate import odd", ImportCertificate(9, 0, (rsa + ".PFX").c_str(), "secret", context), kOddReference},
        {"encrypt odd reference", PublicEncrypt(3, 3, kPaddingPkcs1, buffer, 16, buffer, room(), context),
         kWrongReference},
        {"decrypt odd reference", PrivateDecrypt(1, kPaddingPkcs1, buffer, 16, buffer, room(), context),
         kWrongReference},
        {"public key of level 4", GetPublicKey(4, 2, &publicKey, context), kInvalidCase},
        {"store missing", StoreCertificate(2, 0, (scratch + "/none.pem").c_str(), context), kCertificateMissing},
        {"store a folder", StoreCertificate(2, 0, scratch.c_str(), context), kCertificateMissing},
        {"store too large", StoreCertificate(2, 0, tooLarge.c_str(), context), kIllegalFileSize},
        {"store empty", StoreCertificate(2, 0, empty.c_str(), context), kIllegalFileSize},
        {"import .key", ImportCertificate(2, 0, (rsa + ".key").c_str(), nullptr, context), kCertificateExtension},
        {"import .pem", ImportCertificate(2, 0, (rsa + ".pem").c_str(), nullptr, context), kCertificateExtension},
        {"import no extension", ImportCertificate(2, 0, "certificate", nullptr, context), kCertificateExtension},
        {"import .cerx", ImportCertificate(2, 0, "a.cerx", nullptr, context), kCertificateExtension},
        {"import garbage .cer", ImportCertificate(2, 0, garbage.c_str(), nullptr, context), kCertificateParse},
        {"import missing .pfx", ImportCertificate(2, 0, (scratch + "/none.pfx").c_str(), "", context),
         kCertificateParse},
        {"import wrong password", ImportCertificate(2, 0, (rsa + ".PFX").c_str(), "wrong", context), kCertificateParse},
        {"import EC .cer", ImportCertificate(2, 0, (ec + ".cer").c_str(), nullptr, context), kCertificateParse},
        {"import EC .pfx", ImportCertificate(2, 0, (ec + ".PFX").c_str(), "secret", context), kCertificateParse},
        {"retrieve null length", RetrieveCertificate(3, 2, buffer, nullptr, context), kBadArgument},
        {"sign null", Sign(2, kSignSha256, nullptr, 32, buffer, room(), context), kBadArgument},
        {"verify empty signature", Verify(3, 2, kSignSha256, buffer, 32, buffer, 0, context), kBadArgument},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.want) << c.what;
    }
    EXPECT_TRUE(apdus().empty()) << "these errors send nothing";

    // Errors that need the token: a buffer too small for the certificate, a level missing on the module.
    ASSERT_EQ(StoreCertificate(2, kAttributeExportable, (rsa + ".pem").c_str(), context), 0);
    length = 100;
    EXPECT_EQ(RetrieveCertificate(3, 2, buffer, &length, context), kBufferTooSmall);
    DeviceContext* adminless = nullptr;
    ASSERT_EQ(CreateHandle(&adminless), 0);
    ASSERT_EQ(OpenDevice(1, 0, 0, nullptr, 0, 0, adminless, nullptr), 0);
    EXPECT_EQ(GetPublicKey(2, 2, &publicKey, adminless), kAdminless);
    EXPECT_EQ(RetrieveCertificate(2, 2, buffer, room(), adminless), kAdminless);
    ReleaseHandle(adminless);
}

TEST_F(Brix3KeyPairs, InformationCommandsSendNothing)
{
    open();
    apdus();
    _Version version;
    ASSERT_EQ(SCGetLibVersion(&version), 0);
    EXPECT_EQ(version.major, 0x00020201u);
    EXPECT_EQ(version.build, 148u);
    EXPECT_EQ(SCGetLibVersion(nullptr), kBadArgument);
    _SymKeyCount symmetric;
    _AsymmetricKeyInfo asymmetric;
    const unsigned char certificate[4] = {0x30, 0x02, 0x05, 0x00};
    EXPECT_EQ(SCVerifyCertificate(certificate, sizeof certificate, context), 0);
    EXPECT_EQ(SCGetSymKeyInfo(&symmetric, context), 0);
    EXPECT_EQ(SCGetAsymKeyInfo(&asymmetric, context), 0);
    EXPECT_EQ(SCGetReaderInfo(context), 0);
    EXPECT_EQ(GetAsymmetricKeyInfo(&asymmetric, context), 0);
    EXPECT_EQ(symmetric.record[0], 0);
    EXPECT_TRUE(apdus().empty());
}

TEST_F(Brix3KeyPairs, UnderSecureMessaging)
{
    const std::vector<unsigned char> key(32, 0x40);
    ASSERT_EQ(OpenDevice(0, 1, 0, key.data(), key.size(), 0x36, context, nullptr), 0);
    ASSERT_EQ(context->smClass, 0x08);
    apdus();
    _PublicKey publicKey;
    _AsymmetricKey exported;
    ASSERT_EQ(generate(2, 1024, kAttributeExportable, publicKey), 0);
    ASSERT_EQ(ExportKeyPair(2, &exported, context), 0);
    EXPECT_EQ(exported.modulus, publicKey.modulus);
    const auto digest = randomBytes(32);
    EXPECT_EQ(verifiedBy(publicKey, kSignatures[1], digest, sign(2, kSignatures[1], digest)), "valid");
    const std::string rsa = makeFiles("rsa");
    ASSERT_EQ(StoreCertificate(2, kAttributeExportable, (rsa + ".pem").c_str(), context), 0);
    std::vector<unsigned char> back(4096);
    std::size_t length = back.size();
    ASSERT_EQ(RetrieveCertificate(3, 2, back.data(), &length, context), 0);
    back.resize(length);
    EXPECT_EQ(back, fileBytes(rsa + ".pem"));
    for (const auto& apdu : apdus()) {
        EXPECT_EQ(apdu.substr(2, 6), "000000") << "every command goes wrapped";
    }
}

TEST_F(Brix3KeyPairs, ObjectFaceForwardsAndAFailedHandleAnswersEveryCall)
{
    {
        CBrix brix;
        ASSERT_EQ(brix.status(), 0);
        ASSERT_EQ(brix.OpenDevice(0, 0, 0, nullptr, 0, 0), 0);
        CBrix3Crypto* crypto = brix.Crypto();
        _PublicKey publicKey;
        ASSERT_EQ(crypto->GenerateKeyPair(2, kKeyPairRsa, 1024, 65537, 0, 0, nullptr, 0, kAnswerRoom, &publicKey,
                                          nullptr),
                  0);
        const auto digest = randomBytes(32);
        std::vector<unsigned char> signature(128);
        std::size_t length = signature.size();
        ASSERT_EQ(crypto->Sign(2, kSignSha256, digest.data(), digest.size(), signature.data(), &length), 0);
        EXPECT_EQ(crypto->Verify(3, 2, kSignSha256, digest.data(), digest.size(), signature.data(), length), 0);
        EXPECT_EQ(verifiedBy(publicKey, kSignatures[1], digest, signature), "valid");
        EXPECT_EQ(crypto->DeleteKeyPair(2), 0);
    }
    // With every context taken the object has no handle, and its crypto object answers with that.
    std::vector<DeviceContext*> taken;
    DeviceContext* handle = nullptr;
    while (CreateHandle(&handle) == 0) {
        taken.push_back(handle);
    }
    {
        CBrix brix;
        ASSERT_EQ(brix.status(), kTooManyContexts);
        CBrix3Crypto* crypto = brix.Crypto();
        ASSERT_NE(crypto, nullptr);
        _PublicKey publicKey;
        _AsymmetricKey pair;
        unsigned char buffer[16] = {1};
        std::size_t length = sizeof buffer;
        const Status results[] = {
            crypto->GenerateKeyPair(2, kKeyPairRsa, 1024, 65537, 0, 0, nullptr, 0, kAnswerRoom, &publicKey, nullptr),
            crypto->ImportKeyPair(2, 0, &pair),
            crypto->ExportKeyPair(2, &pair),
            crypto->GetPublicKey(3, 2, &publicKey),
            crypto->DeleteKeyPair(2),
            crypto->PublicEncrypt(3, 2, kPaddingPkcs1, buffer, sizeof buffer, buffer, &length),
            crypto->PrivateDecrypt(2, kPaddingPkcs1, buffer, sizeof buffer, buffer, &length),
            crypto->Sign(2, kSignSha1, buffer, sizeof buffer, buffer, &length),
            crypto->Verify(3, 2, kSignSha1, buffer, sizeof buffer, buffer, sizeof buffer),
            crypto->StoreCertificate(2, 0, "/nonexistent.pem"),
            crypto->RetrieveCertificate(3, 2, buffer, &length),
            crypto->DeleteCertificate(2),
            crypto->ImportCertificate(2, 0, "/nonexistent.pfx", ""),
        };
        for (std::size_t i = 0; i < sizeof results / sizeof results[0]; ++i) {
            EXPECT_EQ(results[i], kTooManyContexts) << "call " << i;
        }
    }
    for (DeviceContext* c : taken) {
        ReleaseHandle(c);
    }
}

} // namespace
