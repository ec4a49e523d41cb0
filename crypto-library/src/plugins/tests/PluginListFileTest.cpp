// The plug-in list file's grammar, signature lines and the authentication code's key.
#include <cstdlib>
#include <cstring>

#include "PluginTestSupport.h"

namespace crlibtest {
namespace {

const std::string kCode = "00112233445566778899aabbccddeeff";

// The buffer starts as "unchanged", so a caller can tell a lookup that wrote nothing from one that
// wrote a value.
std::string fileOf(const char* algorithm, int32_t* status) {
    char file[CRYPTO_PLUGIN_FILE_SIZE] = "unchanged";
    *status = CryptoGetAlgFileLinuxApp(algorithm, file);
    return file;
}

// The pointer starts null, so "(not set)" shows that the call left it alone. A list that is
// returned belongs to the caller and is released with free().
std::string keyList(int32_t* status) {
    char* list = nullptr;
    *status = CryptoGetAlgListLinuxApp(&list);
    std::string text = list != nullptr ? list : "(not set)";
    std::free(list);
    return text;
}

using ListFile = PluginTest;

TEST_F(ListFile, LinesAreReadAsKeyEqualsValue) {
    writeList("myaes_blci = libmyaes.so\n"
              "\n"
              "   \n"
              "x=y\n"
              "sig_sign = " + kCode + "\n"
              "sig_blci = libsig.so\n"
              "a_di_sign = libadi.so\n"
              "spaced_comp \t=   libspaced.so   trailing\n"
              "novalue_stci =\n"
              "long_blci = " + std::string(100, 'L') + "\n"
              "tail_di = libtail.so");
    // For "long", the text "long_blci = " takes 12 characters, so a 99-character read keeps 87 of
    // the 100 L's and leaves 13 for the next read.
    struct Case {
        const char* algorithm;
        int32_t status;
        std::string file;
    } cases[] = {
        {"myaes", 1, "libmyaes.so"},
        {"sig", 1, kCode},            // the signature line stands first and wins
        {"a", 1, "libadi.so"},        // "_di" is searched before "_sign"
        {"spaced", 1, "libspaced.so"},
        {"novalue", 0, "unchanged"},
        {"x=y", 0, "unchanged"},      // a key against the equals sign has no value
        {"long", 1, std::string(87, 'L')},  // the line buffer holds 99 characters
        {"tail", 1, "libtail.so"},    // a last line without its newline
        {"missing", 0, "unchanged"},
    };
    for (const Case& c : cases) {
        int32_t status = -1;
        EXPECT_EQ(fileOf(c.algorithm, &status), c.file) << c.algorithm;
        EXPECT_EQ(status, c.status) << c.algorithm;
    }
    // Registration looks at the key alone: "x=y" and "novalue" count as registered although the
    // file lookup above fails for both.
    EXPECT_EQ(CryptoAlgRegistered("x=y"), 1);
    EXPECT_EQ(CryptoAlgRegistered("novalue"), 1);
    EXPECT_EQ(CryptoAlgRegistered("missing"), 0);
    EXPECT_EQ(CryptoAlgRegistered(nullptr), 0);

    // The key list keeps file order and puts a space after each key, the last one included. Blank
    // lines and the two keys ending in "_sign" are left out.
    int32_t status = 0;
    // The rest of the long line is read as a line of its own.
    EXPECT_EQ(keyList(&status), "myaes_blci x=y sig_blci spaced_comp novalue_stci long_blci " +
                                    std::string(13, 'L') + " tail_di ");
    EXPECT_EQ(status, 1);
}

// Suffixes are tried in a fixed order, not by their position in the key: "a_di_sign" is cut at the
// earlier "_di", yet "x_ran_blci" is cut at the later "_blci". A key without a suffix is still
// copied whole, but with status 0.
TEST_F(ListFile, AlgorithmNameIsTheKeyCutAtTheFirstListedSuffix) {
    struct Case {
        const char* key;
        const char* name;
        int32_t status;
    } cases[] = {
        {"myaes_blci", "myaes", 1}, {"a_di_sign", "a", 1},    {"x_ran_blci", "x_ran", 1},
        {"m_sign", "m", 1},         {"k_pubkey", "k", 1},     {"r_ran", "r", 1},
        {"s_stci", "s", 1},         {"c_comp_di", "c_comp", 1}, {"_di", "", 1},
        {"plain", "plain", 0},
    };
    for (const Case& c : cases) {
        char name[64] = "unchanged";
        EXPECT_EQ(GetNameofAlg(c.key, name), c.status) << c.key;
        EXPECT_STREQ(name, c.name) << c.key;
    }
}

TEST_F(ListFile, KeyListNeedsAKindLineAndATrustedFile) {
    int32_t status = -1;
    EXPECT_EQ(keyList(&status), "(not set)") << "no list file";
    EXPECT_EQ(status, 0);

    writeList("a_sign = " + kCode + "\nb_sign = " + kCode + "\n");
    EXPECT_EQ(keyList(&status), "(not set)") << "signature lines only";
    EXPECT_EQ(status, 0);

    struct Case {
        const char* what;
        mode_t mode;
        uid_t owner;
        bool link;
    } refused[] = {
        {"group-writable", 0664, 0, false},
        {"writable by others", 0646, 0, false},
        {"not owned by root", 0644, 65534, false},
        {"a link", 0644, 0, true},
    };
    for (const Case& c : refused) {
        writeList("a_blci = liba.so\n", c.mode);
        // The owner is changed after writing because writeList creates the file as the user
        // running the test.
        ASSERT_EQ(chown("/etc/crlib.conf", c.owner, 0), 0);
        if (c.link) {
            // The target keeps root as owner and mode 0644, so the link itself is the only ground
            // for refusal.
            ASSERT_EQ(rename("/etc/crlib.conf", "/etc/crlib.conf.target"), 0);
            ASSERT_EQ(symlink("/etc/crlib.conf.target", "/etc/crlib.conf"), 0);
        }
        EXPECT_EQ(keyList(&status), "(not set)") << c.what;
        EXPECT_EQ(status, 0) << c.what;
        EXPECT_EQ(CryptoAlgRegistered("a"), 0) << c.what;
        unlink("/etc/crlib.conf.target");
    }
    // Mode 0600 passes because only certain mode bits are forbidden; being readable by others is
    // not required.
    writeList("a_blci = liba.so\n", 0600);
    EXPECT_EQ(keyList(&status), "a_blci ");
}

TEST_F(ListFile, SignatureIsExactlyThirtyTwoHexDigits) {
    struct Case {
        std::string value;
        bool accepted;
    } cases[] = {
        {kCode, true},
        {"00112233445566778899AABBCCDDEEFF", true},
        {kCode.substr(0, 31), false},
        {kCode + "0", false},
        {kCode + "00", false},
        {kCode + kCode, false},
        {kCode.substr(0, 31) + "g", false},
        {"0x112233445566778899aabbccddeeff", false},
    };
    for (const Case& c : cases) {
        writeList("m_blci = libm.so\nm_sign = " + c.value + "\n");
        // The four extra bytes reveal a write past the signature. An accepted value leaves exactly
        // those four at 0xee, and a refused one leaves all 20 bytes untouched, which print as 40
        // e's.
        unsigned char signature[CRYPTO_SIGNATURE_SIZE + 4];
        std::memset(signature, 0xee, sizeof(signature));
        EXPECT_EQ(CryptoGetAlgSignLinuxApp("m", signature), c.accepted ? 1 : 0) << c.value;
        const Bytes got(signature, signature + sizeof(signature));
        EXPECT_EQ(toHex(got), c.accepted ? kCode + "eeeeeeee" : std::string(40, 'e')) << c.value;
    }
    // With an empty value the search must not run on and take the code from the next line, and "x"
    // must not match inside "mx_sign".
    writeList("m_sign =\nmx_sign = " + kCode + "\n");
    unsigned char signature[CRYPTO_SIGNATURE_SIZE];
    EXPECT_EQ(CryptoGetAlgSignLinuxApp("m", signature), 0) << "empty value";
    EXPECT_EQ(CryptoGetAlgSignLinuxApp("x", signature), 0) << "key must be exact";
    EXPECT_EQ(CryptoGetAlgSignLinuxApp("mx", signature), 1);
}

TEST(HexText, PairsOfDigitsBecomeBytes) {
    // Conversion stops at the first pair that is not two hex digits and returns the bytes made so
    // far: "0g12" gives 0 although "12" follows, and the odd last digit of "abC" is dropped.
    struct Case {
        const char* hex;
        int32_t count;
        std::string bytes;
    } cases[] = {
        {"00ff7A", 3, "00ff7a"}, {"abC", 1, "ab"}, {"0g12", 0, ""}, {"12 34", 1, "12"}, {"", 0, ""},
    };
    for (const Case& c : cases) {
        Bytes out(8, 0);
        EXPECT_EQ(HexToBinary(c.hex, out.data()), c.count) << c.hex;
        out.resize(static_cast<size_t>(c.count));
        EXPECT_EQ(toHex(out), c.bytes) << c.hex;
    }
    EXPECT_EQ(HexToBinary(nullptr, nullptr), 0);
}

using AuthenticationCode = PluginTest;

TEST_F(AuthenticationCode, IsHmacMd5WithTheConfiguredKey) {
    const Bytes other = hex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    // The inputs cover no data, less than one 64-byte MD5 block and many blocks. An empty vector's
    // data() may be null, so a null pointer with length 0 has to be accepted, unlike null with
    // length 4 below.
    const Bytes inputs[] = {{}, text("abc"), Bytes(1000, 0x5c)};
    auto code = [](const Bytes& data) {
        Bytes mac(CRYPTO_SIGNATURE_SIZE);
        const int32_t status =
            CryptoAuthenticGetHMAC(data.data(), static_cast<int32_t>(data.size()), mac.data());
        return status == 1 ? toHex(mac) : "refused";
    };
    // SetUp removed any key file, so these codes depend on the built-in key.
    for (const Bytes& data : inputs) {
        EXPECT_EQ(code(data), pluginCode(data)) << "built-in key, " << data.size() << " bytes";
    }
    struct KeyFile {
        const char* what;
        std::string content;
        mode_t mode;
        bool usable;
    } files[] = {
        {"digits", toHex(other), 0600, true},
        {"digits and a newline", toHex(other) + "\n", 0400, true},
        {"upper-case digits", "0F1E2D3C4B5A69788796A5B4C3D2E1F0", 0600, true},
        {"readable by the group", toHex(other), 0640, false},
        {"readable by others", toHex(other), 0604, false},
        {"31 digits", toHex(other).substr(0, 31), 0600, false},
        {"33 digits", toHex(other) + "0", 0600, false},
        {"digits then more text", toHex(other) + "\n" + toHex(other), 0600, false},
        {"empty", "", 0600, false},
    };
    // A key file that exists but cannot be used makes the call fail; it must not fall back to the
    // built-in key, which applies only when the file is absent.
    for (const KeyFile& f : files) {
        writeFile("/etc/crlib.key", Bytes(f.content.begin(), f.content.end()), f.mode);
        EXPECT_EQ(code(text("abc")), f.usable ? pluginCode(text("abc"), other) : "refused") << f.what;
    }
    writeFile("/etc/crlib.key", text(toHex(other)), 0600);
    ASSERT_EQ(chown("/etc/crlib.key", 65534, 0), 0);
    EXPECT_EQ(code(text("abc")), "refused") << "not owned by root";
    ASSERT_EQ(rename("/etc/crlib.key", "/etc/crlib.key.target"), 0);
    // Ownership goes back to root before the link is made, so that the refusal below can come only
    // from the link.
    ASSERT_EQ(chown("/etc/crlib.key.target", 0, 0), 0);
    ASSERT_EQ(symlink("/etc/crlib.key.target", "/etc/crlib.key"), 0);
    EXPECT_EQ(code(text("abc")), "refused") << "a link";
    unlink("/etc/crlib.key.target");
    unlink("/etc/crlib.key");
    EXPECT_EQ(code(text("abc")), pluginCode(text("abc"))) << "file removed: built-in key again";

    unsigned char mac[CRYPTO_SIGNATURE_SIZE];
    EXPECT_EQ(CryptoAuthenticGetHMAC(nullptr, 4, mac), 0);
    EXPECT_EQ(CryptoAuthenticGetHMAC("abc", -1, mac), 0);
}

}  // namespace
}  // namespace crlibtest
