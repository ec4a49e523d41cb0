/*
 * Writes policy stores into a scratch directory and then looks at them from both sides: as raw
 * bytes at fixed offsets, and through a repository that has to read them back or refuse them. The
 * damage tests start from a good image and alter one thing at a time, so the logged reason shows
 * which check stopped the reader. Stores with a wrong body cannot be made that way, since a
 * changed byte already fails the integrity check, so they are encrypted afresh with the store's
 * own cipher. The crypto library must be started before a store is written or read.
 */
#include "policies/SSCrypto.h"
#include "policies/SystemPolicyRepository.h"

#include <CryptoLibrary.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "TestScratchDirectory.h"

namespace {

using quilox::ModernPolicy;

const std::string factory = SystemPolicyRepository::factoryPassword;

class PolicyStore : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CryptoPluginInit(); }
    // Declared before dir_ and path_, which are initialised from it.
    TestScratchDirectory scratch_{QUILOX_STORE_TEST_SCRATCH};
    const std::string dir_ = scratch_.path();
    const std::string path_ = scratch_.file("modern_policy.ini");

    std::vector<std::uint8_t> readBytes() const {
        std::ifstream in(path_, std::ios::binary);
        // The two iterators cannot be list elements, so the braces pick the vector's range
        // constructor. A file that cannot be opened gives an empty vector.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Without a path the bytes go to the store itself. The temporary stream is closed at the end
    // of the statement, so a following chmod or read sees the complete file.
    void writeBytes(const std::vector<std::uint8_t>& bytes, const std::string& path = "") const {
        std::ofstream(path.empty() ? path_ : path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

};

// The id is repeated in the name and in the last key byte, so records that were mixed up or cut
// short do not compare equal.
ModernPolicy samplePolicy(std::uint32_t id) {
    ModernPolicy policy;
    policy.policy_id = id;
    policy.apply_time = 0;
    ModernPolicy::setText(policy.policy_name, "system " + std::to_string(id));
    policy.encryption_key[0] = 0xAA;
    policy.encryption_key[127] = static_cast<std::uint8_t>(id);
    ModernPolicy::setText(policy.destination_tunnel_value, "198.51.100.0/24");
    policy.encryption_algorithm = 0x1004;
    policy.detail_destination_tunnel_value = 0x01020304;
    return policy;
}

TEST(PolicyStoreCrc, PublishedCheckValueWithoutFinalInversion) {
    const std::string check = "123456789";
    // CRC-32's published check value is 0xCBF43926 after the final inversion.
    EXPECT_EQ(SSCrypto::crc(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), ~0xCBF43926u);
}

TEST_F(PolicyStore, OneRecordMakesA992ByteFileThatReadsBack) {
    SystemPolicyRepository store(path_, factory);
    const std::vector<ModernPolicy> policies{samplePolicy(7)};
    ASSERT_TRUE(store.write(policies));
    const auto bytes = readBytes();
    // The body is a 12-byte head and one record of 944 bytes, 956 in all. It is filled up to 960,
    // and the image adds 32 more: 992.
    ASSERT_EQ(bytes.size(), 992u);
    EXPECT_EQ(SystemPolicyRepository::calcEncSize(944), 992u);
    EXPECT_EQ(std::memcmp(bytes.data(), "Sec4Arc\0", 8), 0);
    // Numbers in the file head are little-endian: the format number at offset 8 and the size at
    // offset 12.
    EXPECT_EQ(bytes[8] | bytes[9] << 8, 701);
    EXPECT_EQ(bytes[12] | bytes[13] << 8, 992);
    EXPECT_EQ(SystemPolicyRepository::getPacketSize(bytes.data(), bytes.size()), 992u);
    // The size field takes up bytes 12 to 15, so 15 bytes do not hold all of it.
    EXPECT_EQ(SystemPolicyRepository::getPacketSize(bytes.data(), 15), 0u);
    std::vector<std::uint8_t> foreign = bytes;
    // Byte 7 is the zero at the end of the magic text. It belongs to the magic and is compared
    // like the letters.
    foreign[7] = 'x';
    EXPECT_EQ(SystemPolicyRepository::getPacketSize(foreign.data(), foreign.size()), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Read through a new repository, so the policies come from the file and not from anything the
    // writer kept.
    EXPECT_EQ(SystemPolicyRepository(path_, factory).read(), policies);
}

TEST_F(PolicyStore, ManyRecordsRoundTripAndAWriteReplacesAnOpenFileMode) {
    // An old file with mode 0644 stands in the way. Had its content been overwritten in place, the
    // open mode would have survived.
    writeBytes({1, 2, 3});
    ::chmod(path_.c_str(), 0644);
    std::vector<ModernPolicy> policies;
    for (std::uint32_t id = 1; id <= 40; ++id) policies.push_back(samplePolicy(id));
    SystemPolicyRepository store(path_, std::string("another password"));
    ASSERT_TRUE(store.write(policies));
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(store.read(), policies);
    EXPECT_TRUE(SystemPolicyRepository(path_, factory).read().empty());  // refused by the password check
}

// Each damage must give no policies.
TEST_F(PolicyStore, DamagedStoresGiveNoPolicies) {
    SystemPolicyRepository writer(path_, factory);
    ASSERT_TRUE(writer.write({samplePolicy(1), samplePolicy(2)}));
    const auto good = readBytes();
    ASSERT_EQ(good.size(), SystemPolicyRepository::calcEncSize(2 * 944));

    struct Damage {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string reason;
    };
    // Builds the expected reason from the announced size and the real one.
    auto sizeField = [&](std::size_t size, std::size_t bytes) {
        return "its size field [" + std::to_string(size) + "] does not match its " + std::to_string(bytes) + " bytes";
    };
    std::vector<Damage> damages;
    auto changed = [&](std::size_t offset, std::uint8_t value) {
        auto bytes = good;
        bytes[offset] = value;
        return bytes;
    };
    auto withSize = [&](std::uint32_t size) {
        auto bytes = good;
        // The size field is four bytes at offset 12, lowest byte first.
        for (int i = 0; i < 4; ++i) bytes[12 + i] = static_cast<std::uint8_t>(size >> (8 * i));
        return bytes;
    };
    damages.push_back({"wrong magic", changed(0, 'X'), "Database information was corrupted."});
    damages.push_back({"size larger than the file", withSize(static_cast<std::uint32_t>(good.size() + 16)),
                       sizeField(good.size() + 16, good.size())});
    damages.push_back({"size not whole blocks", withSize(static_cast<std::uint32_t>(good.size() - 3)),
                       "File length [" + std::to_string(good.size() - 3) + "] is incorrect."});
    // 32 is a whole number of blocks but leaves no room for a body. It reaches the length check,
    // whereas the 15 below is already turned away as a mismatch.
    damages.push_back({"size below a header and a block", withSize(32), "File length [32] is incorrect."});
    damages.push_back({"size of 15", withSize(15), sizeField(15, good.size())});
    // Flipping a bit, here and in the entries below, makes sure that the byte really changes
    // whatever the store happens to contain.
    damages.push_back({"password check", changed(10, static_cast<std::uint8_t>(good[10] ^ 1)),
                       "The password is incorrect."});
    damages.push_back({"check block", changed(20, static_cast<std::uint8_t>(good[20] ^ 0x40)),
                       "Invalid Padding Length."});
    damages.push_back({"body byte", changed(500, static_cast<std::uint8_t>(good[500] ^ 1)), "Integrity Error"});
    damages.push_back({"last byte", changed(good.size() - 1, static_cast<std::uint8_t>(good.back() ^ 1)),
                       "Integrity Error"});
    // The size field still announces the full length, so the cut shows before anything is
    // decrypted.
    damages.push_back({"truncated", std::vector<std::uint8_t>(good.begin(), good.begin() + 600),
                       sizeField(good.size(), 600)});
    damages.push_back({"16 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 16),
                       "16 bytes are too few for a store"});
    damages.push_back({"empty", {}, "0 bytes are too few for a store"});
    for (const auto& damage : damages) {
        writeBytes(damage.bytes);
        std::vector<std::string> logged;
        SystemPolicyRepository reader(path_, factory, [&](spdlog::level::level_enum, const std::string& text) {
            logged.push_back(text);
        });
        EXPECT_TRUE(reader.read().empty()) << damage.name;
        // Fatal, because the lines below read the first element. It also demands a single reason
        // for each damage.
        ASSERT_EQ(logged.size(), 1u) << damage.name;
        EXPECT_NE(logged[0].find(path_ + " ignored: "), std::string::npos) << logged[0];
        EXPECT_NE(logged[0].find(damage.reason), std::string::npos) << damage.name << ": " << logged[0];
    }
    // A missing store is no damage: no policies, nothing logged.
    boost::filesystem::remove(path_);
    std::vector<std::string> logged;
    SystemPolicyRepository reader(path_, factory, [&](spdlog::level::level_enum, const std::string& text) {
        logged.push_back(text);
    });
    EXPECT_TRUE(reader.read().empty());
    EXPECT_TRUE(logged.empty());
}

// Authentic stores whose body head or record area is wrong, made with the store's own cipher.
TEST_F(PolicyStore, BodyLengthAndRecordAreaAreChecked) {
    auto imageOf = [](std::vector<std::uint8_t> body) {
        SSCrypto crypto(factory);
        std::vector<std::uint8_t> image;
        EXPECT_TRUE(crypto.encrypt(body.data(), body.size(), image, "Sec4Arc"));
        // The size field is filled in by hand after the encryption. Two bytes are enough for
        // images this small; without them the store would be refused for its size and the body
        // checks would never be reached.
        image[12] = static_cast<std::uint8_t>(image.size());
        image[13] = static_cast<std::uint8_t>(image.size() >> 8);
        return image;
    };
    std::vector<std::uint8_t> body(12 + 944, 0);
    // 0x03C0 is 960, while only 944 bytes follow the body head. The announced length must be
    // checked before the data is taken, or the reader would run past the end.
    body[0] = 0xC0;  // announces 944 + 16 bytes of data
    body[1] = 0x03;
    SystemPolicyRepository store(path_, factory);
    auto image = imageOf(body);
    std::vector<std::uint8_t> data;
    EXPECT_EQ(store.decrypt(image.data(), image.size(), data), 0u);

    // 0x03AF is 943, and with one byte taken off the body exactly that many are present. The
    // length check passes, so it is left to the check for whole records to refuse the store.
    body[0] = 0xAF;  // 943: announced length fits, but not whole records
    body[1] = 0x03;
    body.pop_back();
    writeBytes(imageOf(body));
    EXPECT_TRUE(store.read().empty());

    std::vector<std::uint8_t> tooShort(8, 0);  // shorter than the body head
    writeBytes(imageOf(tooShort));
    EXPECT_TRUE(store.read().empty());
}

TEST_F(PolicyStore, ClearingAMissingStoreAnswersFalse) {
    SystemPolicyRepository store(path_, factory);
    EXPECT_FALSE(store.clearContentFile());
    ASSERT_TRUE(store.write({samplePolicy(3)}));
    EXPECT_TRUE(store.clearContentFile());
    EXPECT_FALSE(boost::filesystem::exists(path_));
}

TEST_F(PolicyStore, WithoutPasswordNothingIsReadOrWritten) {
    SystemPolicyRepository withPassword(path_, factory);
    ASSERT_TRUE(withPassword.write({samplePolicy(4)}));
    SystemPolicyRepository without(path_, std::nullopt);
    EXPECT_TRUE(without.read().empty());
    // Refusing to read must leave the file alone: the repository with the password still gets its
    // policy.
    EXPECT_EQ(withPassword.read().size(), 1u);
    // A write that fails leaves no store, not the earlier set.
    EXPECT_FALSE(without.write({samplePolicy(5)}));
    EXPECT_NE(without.lastError().find("not written"), std::string::npos);
    EXPECT_FALSE(boost::filesystem::exists(path_));
    EXPECT_TRUE(withPassword.read().empty());
}

TEST_F(PolicyStore, PasswordFile) {
    const std::string file = dir_ + "/password";
    EXPECT_EQ(SystemPolicyRepository::loadPassword(file), factory);  // absent: the factory value

    writeBytes({'s', 'e', 'c', 'r', 'e', 't', '\n'}, file);
    ::chmod(file.c_str(), 0600);
    // The password file has to belong to root, so the good case can be tried only when the test
    // runs as root. The newline at the end of the file is not part of the password.
    if (::geteuid() == 0) {
        EXPECT_EQ(SystemPolicyRepository::loadPassword(file), std::string("secret"));
    }
    ::chmod(file.c_str(), 0640);
    EXPECT_EQ(SystemPolicyRepository::loadPassword(file), std::nullopt);  // readable by the group

    writeBytes(std::vector<std::uint8_t>(201, 'p'), file);
    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(SystemPolicyRepository::loadPassword(file), std::nullopt);  // over 200 bytes
    // Rewriting an existing file keeps its mode, here 0600, so what remains to object to is a
    // password that is empty once the newline is gone.
    writeBytes({'\n'}, file);
    EXPECT_EQ(SystemPolicyRepository::loadPassword(file), std::nullopt);  // empty
    ::symlink(file.c_str(), (dir_ + "/link").c_str());
    EXPECT_EQ(SystemPolicyRepository::loadPassword(dir_ + "/link"), std::nullopt);
}

TEST(PolicyStoreCrypto, RefusesOverlongPasswords) {
    // The limit of 200 is the same as for the password file, so a password accepted from there
    // does not make this constructor throw for its length.
    EXPECT_THROW(SSCrypto(std::string(201, 'x')), std::invalid_argument);
    EXPECT_NO_THROW(SSCrypto(std::string(200, 'x')));
}

}  // namespace
