// Plug-ins listed, authenticated, loaded, used through handles and unloaded; and refused.
#include <functional>

#include "PluginTestSupport.h"

namespace crlibtest {
namespace {

const char* const kAesFile = "libcrlibtestaes.so";
const char* const kRleFile = "libcrlibtestrle.so";

// FIPS-197 appendix C.1.
const char* const kAesKey = "009e604a6e419cd6a010ed980eea3d8a";
const char* const kAesPlain = "00112233445566778899aabbccddeeff";
const char* const kAesCipher = "69c4e0d86a7b0430d8cdb78070b4c55a";

// Walks the registry: its length, or -1 when the back links disagree; count_of counts name.
int registryLength(int* count_of, const char* name) {
    *count_of = 0;
    int length = 0;
    // Starts null because the head must have no back link; after that, each node's prev has to be
    // the node visited just before it.
    const CryptoAlgDescriptor* previous = nullptr;
    for (const CryptoAlgDescriptor* d = pCryptoPluginInfo->head; d != nullptr; d = d->next) {
        if (d->prev != previous) {
            return -1;
        }
        *count_of += std::strcmp(d->name, name) == 0 ? 1 : 0;
        previous = d;
        ++length;
    }
    return length;
}

// Adds a way to list a file value or signature that is wrong on purpose, since installListed
// always writes a matching pair.
class Loading : public PluginTest {
public:
    // Lists "plugaes" with this file value and signature value.
    static void listAes(const std::string& value, const std::string& signature) {
        // Replaces the whole list file without recording the lines in list_, so a later
        // installListed call would drop them.
        writeList("plugaes_blci = " + value + "\nplugaes_sign = " + signature + "\n");
    }
};

TEST_F(Loading, PluginsAreLoadedUsedAndUnloadedAtTheLastClose) {
    installListed(CRLIB_TEST_PLUGIN_AES, "plugaes", "_blci", kAesFile);
    // installListed adds to list_ and rewrites the file from it, so after this second call the
    // list holds both plug-ins.
    installListed(CRLIB_TEST_PLUGIN_RLE, "plugrle", "_comp", kRleFile);
    char* keys = nullptr;
    ASSERT_EQ(CryptoGetAlgListLinuxApp(&keys), 1);
    EXPECT_STREQ(keys, "plugaes_blci plugrle_comp ");
    std::free(keys);

    // Being listed and authentic is not enough to be loaded: only the explicit CryptoAlgLoad call
    // changes that answer from 0 to 1.
    for (const char* algorithm : {"plugaes", "plugrle"}) {
        EXPECT_EQ(CryptoAlgRegistered(algorithm), 1) << algorithm;
        EXPECT_EQ(CryptoAlgAuthenticated(algorithm), 1) << algorithm;
        EXPECT_EQ(CryptoAlgLoaded(algorithm), 0) << algorithm;
        ASSERT_EQ(CryptoAlgLoad(algorithm), 1) << algorithm;
        EXPECT_EQ(CryptoAlgLoaded(algorithm), 1) << algorithm;
    }
    EXPECT_TRUE(mapped(kAesFile));
    unsigned int id = 0;
    EXPECT_EQ(CryptoGetAlgID("plugaes", &id), 1);
    EXPECT_EQ(id, 0x7101u);
    char name[CRYPTO_ALG_NAME_SIZE];
    EXPECT_EQ(CryptoGetAlgName(0x7101u, name), 0) << "only static algorithms are named by id";

    {
        // Held by pointer so that this handle can be closed before the block ends, while the
        // decrypting one stays open.
        auto encrypt = std::make_unique<Handle>("plugaes");
        prepareCipher(*encrypt, hex(kAesKey), CRYPTO_MODE_ECB, CRYPTO_FUNCTION_ENCRYPT);
        EXPECT_EQ(toHex(encrypt->run(hex(kAesPlain))), kAesCipher);
        Handle decrypt("plugaes");
        prepareCipher(decrypt, hex(kAesKey), CRYPTO_MODE_CBC, CRYPTO_FUNCTION_DECRYPT);
        EXPECT_EQ(CryptoStateAvailable(decrypt.state), 1);
        // One block of CBC under a zero IV is ECB.
        EXPECT_EQ(toHex(decrypt.run(hex(kAesCipher))), kAesPlain);
        encrypt.reset();
        EXPECT_EQ(CryptoAlgLoaded("plugaes"), 1) << "one handle is still open";
        EXPECT_TRUE(mapped(kAesFile));
    }
    // Leaving the block closed the second and last handle, which takes the plug-in out of the
    // registry and unmaps its file.
    EXPECT_EQ(CryptoAlgLoaded("plugaes"), 0);
    EXPECT_FALSE(mapped(kAesFile));
    CryptoState* state = nullptr;
    // Opening a handle does not load a plug-in by itself, even though it is still listed and
    // authentic.
    EXPECT_EQ(CryptoOpen(&state, "plugaes"), CRYPTO_CANNOT_CREATE_HANDLE);

    {
        Handle rle("plugrle");
        ASSERT_EQ(rle.open_status, CRYPTO_SUCCESS);
        // The output is pairs of run length and byte: "aaab" becomes 03 61 for three a's and 01 62
        // for one b.
        EXPECT_EQ(toHex(rle.run(text("aaab"))), "03610162");
        ASSERT_EQ(rle.set(CRYPTO_CMD_FUNCTION, CRYPTO_FUNCTION_SECOND_OPERATION), CRYPTO_SUCCESS);
        EXPECT_EQ(rle.run(hex("03610162")), text("aaab"));
        // The pair 00 61 claims a run of zero bytes, which the decompressor must report as an
        // error and not as empty output.
        EXPECT_EQ(rle.transform(hex("0061")).status, CRYPTO_COMPRESSION_FAILED);
    }
    EXPECT_EQ(CryptoAlgLoaded("plugrle"), 0);
    EXPECT_FALSE(mapped(kRleFile));

    ASSERT_EQ(CryptoAlgLoad("plugaes"), 1) << "an unloaded plug-in loads again";
    Handle again("plugaes");
    prepareCipher(again, hex(kAesKey), CRYPTO_MODE_ECB, CRYPTO_FUNCTION_ENCRYPT);
    EXPECT_EQ(toHex(again.run(hex(kAesPlain))), kAesCipher);
}

// The authenticated column splits the cases in two. With 0, the list, the file or the key fails
// the check; with 1, the file passes and the load is refused for its name, its id or its absent
// entry point.
TEST_F(Loading, UnsafeOrUnauthenticPluginsAreRefused) {
    struct Case {
        const char* what;
        // Installs files and writes the list for algorithm "plugaes" (or another name).
        std::function<void(Loading&)> prepare;
        const char* algorithm;
        int32_t authenticated;
    } cases[] = {
        {"changed by one byte",
         [](Loading& t) {
             Bytes bytes = t.install(CRLIB_TEST_PLUGIN_AES, kAesFile);
             // The code is taken before one bit in the middle is flipped, so the file keeps its
             // length and differs from what was signed by that bit alone.
             const std::string code = pluginCode(bytes);
             bytes[bytes.size() / 2] ^= 0x01;
             writeFile(std::string("/usr/lib/") + kAesFile, bytes, 0644);
             listAes(kAesFile, code);
         },
         "plugaes", 0},
        {"value leaving the folder",
         [](Loading& t) {
             Bytes bytes = t.install(CRLIB_TEST_PLUGIN_AES, kAesFile);
             // Seen from /usr/lib this path leads back to the same file, and the code matches it,
             // so the form of the value is the only thing to refuse.
             listAes("../lib/" + std::string(kAesFile), pluginCode(bytes));
         },
         "plugaes", 0},
        {"value with a slash",
         [](Loading& t) {
             mkdir("/usr/lib/crlibsub", 0755);
             Bytes bytes = t.install(CRLIB_TEST_PLUGIN_AES, std::string("crlibsub/") + kAesFile);
             listAes("crlibsub/" + std::string(kAesFile), pluginCode(bytes));
         },
         "plugaes", 0},
        {"value starting with a dot",
         [](Loading& t) {
             Bytes bytes = t.install(CRLIB_TEST_PLUGIN_AES, ".libcrlibtestaes.so");
             listAes(".libcrlibtestaes.so", pluginCode(bytes));
         },
         "plugaes", 0},
        {"group-writable file",
         [](Loading& t) {
             t.installListed(CRLIB_TEST_PLUGIN_AES, "plugaes", "_blci", kAesFile);
             // The mode changes after listing; contents and signature still match, which leaves
             // the permission bits as the sole reason for refusal.
             chmod((std::string("/usr/lib/") + kAesFile).c_str(), 0664);
         },
         "plugaes", 0},
        {"file writable by others",
         [](Loading& t) {
             t.installListed(CRLIB_TEST_PLUGIN_AES, "plugaes", "_blci", kAesFile);
             chmod((std::string("/usr/lib/") + kAesFile).c_str(), 0646);
         },
         "plugaes", 0},
        {"file not owned by root",
         [](Loading& t) {
             t.installListed(CRLIB_TEST_PLUGIN_AES, "plugaes", "_blci", kAesFile);
             ASSERT_EQ(chown((std::string("/usr/lib/") + kAesFile).c_str(), 65534, 0), 0);
         },
         "plugaes", 0},
        {"link to an authentic file",
         [](Loading& t) {
             Bytes bytes = t.install(CRLIB_TEST_PLUGIN_AES, kAesFile);
             // Installing under the link's name first records that name for removal in TearDown;
             // the copy is then replaced by the link.
             t.install(CRLIB_TEST_PLUGIN_AES, "libcrlibtestlink.so");
             unlink("/usr/lib/libcrlibtestlink.so");
             ASSERT_EQ(symlink(kAesFile, "/usr/lib/libcrlibtestlink.so"), 0);
             listAes("libcrlibtestlink.so", pluginCode(bytes));
         },
         "plugaes", 0},
        {"group-writable list file",
         [](Loading& t) {
             t.installListed(CRLIB_TEST_PLUGIN_AES, "plugaes", "_blci", kAesFile);
             chmod("/etc/crlib.conf", 0664);
         },
         "plugaes", 0},
        {"over-long signature",
         [](Loading& t) {
             Bytes bytes = t.install(CRLIB_TEST_PLUGIN_AES, kAesFile);
             // The first 32 digits are correct, so a reader that merely ignored the surplus would
             // wrongly accept this value.
             listAes(kAesFile, pluginCode(bytes) + "00");
         },
         "plugaes", 0},
        {"short signature",
         [](Loading& t) {
             Bytes bytes = t.install(CRLIB_TEST_PLUGIN_AES, kAesFile);
             listAes(kAesFile, pluginCode(bytes).substr(0, 30));
         },
         "plugaes", 0},
        {"signature line before the kind line",
         [](Loading& t) {
             Bytes bytes = t.install(CRLIB_TEST_PLUGIN_AES, kAesFile);
             // The file name lookup takes the first line for the algorithm, whatever its suffix,
             // so here it yields the 32 digits instead of a library name.
             writeList("plugaes_sign = " + pluginCode(bytes) + "\nplugaes_blci = " + kAesFile + "\n");
         },
         "plugaes", 0},
        {"no signature line",
         [](Loading& t) {
             t.install(CRLIB_TEST_PLUGIN_AES, kAesFile);
             writeList("plugaes_blci = " + std::string(kAesFile) + "\n");
         },
         "plugaes", 0},
        {"signed with another key",
         [](Loading& t) {
             Bytes bytes = t.install(CRLIB_TEST_PLUGIN_AES, kAesFile);
             listAes(kAesFile, pluginCode(bytes, hex("0f1e2d3c4b5a69788796a5b4c3d2e1f0")));
         },
         "plugaes", 0},
        {"key file readable by the group",
         [](Loading& t) {
             t.installListed(CRLIB_TEST_PLUGIN_AES, "plugaes", "_blci", kAesFile);
             // The file holds the very digits of the built-in key, so the code would match; mode
             // 0640 alone makes the key unusable.
             writeFile("/etc/crlib.key", text(toHex(defaultPluginKey())), 0640);
         },
         "plugaes", 0},
        {"duplicate name",
         [](Loading& t) { t.installListed(CRLIB_TEST_PLUGIN_DUPNAME, "aes", "_blci", "libcrlibtestdupname.so"); },
         "aes", 1},
        {"duplicate id",
         [](Loading& t) { t.installListed(CRLIB_TEST_PLUGIN_DUPID, "plugdupid", "_blci", "libcrlibtestdupid.so"); },
         "plugdupid", 1},
        {"no create_instance",
         [](Loading& t) { t.installListed(CRLIB_TEST_PLUGIN_NOENTRY, "plugnone", "_blci", "libcrlibtestnoentry.so"); },
         "plugnone", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case begins with a fresh start of the library and an empty list_, so lines from an
        // earlier case cannot slip into the next list file.
        ASSERT_EQ(CryptoPluginInit(), CRYPTO_SUCCESS);
        list_.clear();
        c.prepare(*this);
        CryptoAlgDescriptor* before = pCryptoPluginInfo->head;
        EXPECT_EQ(CryptoAlgAuthenticated(c.algorithm), c.authenticated);
        EXPECT_EQ(CryptoAlgLoad(c.algorithm), 0);
        EXPECT_EQ(pCryptoPluginInfo->head, before) << "the registry is unchanged";
        // A duplicate or a missing entry point shows up only once the library is open, so the
        // refusal also has to close it again.
        for (const char* file : {kAesFile, "libcrlibtestdupname.so", "libcrlibtestdupid.so",
                                 "libcrlibtestnoentry.so"}) {
            EXPECT_FALSE(mapped(file)) << file;
        }
        // The static algorithm keeps its own code.
        Handle aes("aes");
        prepareCipher(aes, hex(kAesKey), CRYPTO_MODE_ECB, CRYPTO_FUNCTION_ENCRYPT);
        EXPECT_EQ(toHex(aes.run(hex(kAesPlain))), kAesCipher);
        // A key file left behind would make authentication fail in the later cases, three of which
        // expect it to succeed.
        unlink("/etc/crlib.key");
    }
}

TEST_F(Loading, AKeyFileSetsTheKey) {
    const Bytes key = hex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    Bytes bytes = install(CRLIB_TEST_PLUGIN_AES, kAesFile);
    listAes(kAesFile, pluginCode(bytes, key));
    EXPECT_EQ(CryptoAlgLoad("plugaes"), 0) << "built-in key";
    // The key is read when it is needed and not kept from the start: the same list entry loads now
    // without a new CryptoPluginInit.
    writeFile("/etc/crlib.key", text(toHex(key) + "\n"), 0600);
    EXPECT_EQ(CryptoAlgLoad("plugaes"), 1);
}

TEST_F(Loading, ASecondLoadLinksNothing) {
    installListed(CRLIB_TEST_PLUGIN_AES, "plugaes", "_blci", kAesFile);
    ASSERT_EQ(CryptoAlgLoad("plugaes"), 1);
    CryptoAlgDescriptor* descriptor = nullptr;
    ASSERT_EQ(CryptoAlgGet(&descriptor, "plugaes"), 1);
    int count = 0;
    // Taken after the first load, as the length that the refused second load must leave as it is.
    const int length = registryLength(&count, "plugaes");
    EXPECT_EQ(count, 1);
    {
        Handle h("plugaes");
        prepareCipher(h, hex(kAesKey), CRYPTO_MODE_ECB, CRYPTO_FUNCTION_ENCRYPT);
        EXPECT_EQ(CryptoAlgLoad("plugaes"), 0) << "loaded already";
        EXPECT_EQ(registryLength(&count, "plugaes"), length);
        EXPECT_EQ(count, 1);
        // The count follows open handles, not load calls, so one handle and two load attempts give
        // 1.
        EXPECT_EQ(descriptor->use_count, 1u);
        EXPECT_EQ(toHex(h.run(hex(kAesPlain))), kAesCipher);
    }
    EXPECT_EQ(CryptoAlgLoaded("plugaes"), 0);
    // The dynamic loader counts openings of a library, so one unmatched opening by the refused
    // load would keep the file mapped after the last close.
    EXPECT_FALSE(mapped(kAesFile)) << "the second load left no reference behind";
}

TEST_F(Loading, UnloadingWaitsForTheHandles) {
    installListed(CRLIB_TEST_PLUGIN_AES, "plugaes", "_blci", kAesFile);
    ASSERT_EQ(CryptoAlgLoad("plugaes"), 1);
    CryptoAlgDescriptor* descriptor = nullptr;
    ASSERT_EQ(CryptoAlgGet(&descriptor, "plugaes"), 1);
    {
        Handle h("plugaes");
        // A refused unload must change nothing: the algorithm stays registered and the open handle
        // stays usable.
        EXPECT_EQ(CryptoAlgUnload(descriptor), 0) << "a handle is open";
        EXPECT_EQ(CryptoAlgLoaded("plugaes"), 1);
        EXPECT_EQ(CryptoStateAvailable(h.state), 1);
    }
    EXPECT_FALSE(mapped(kAesFile));

    ASSERT_EQ(CryptoAlgLoad("plugaes"), 1);
    // The close above removed the earlier descriptor from the registry, so the pointer has to be
    // fetched again after the new load.
    ASSERT_EQ(CryptoAlgGet(&descriptor, "plugaes"), 1);
    EXPECT_EQ(CryptoAlgUnload(descriptor), 1) << "no handle open";
    EXPECT_EQ(CryptoAlgLoaded("plugaes"), 0);
    EXPECT_FALSE(mapped(kAesFile));
    EXPECT_EQ(CryptoAlgUnload(nullptr), 0);

    // A zeroed descriptor has null links, much like the sole entry of a list; removal must still
    // report 0, because it was never linked in.
    CryptoAlgDescriptor unlisted{};
    EXPECT_EQ(CryptoRemoveFromAlgList(&unlisted), 0);
    EXPECT_EQ(CryptoRemoveFromAlgList(nullptr), 0);
    CryptoState* state = nullptr;
    // "md5" opens without a load call, which shows that the checks on handles hold for static
    // algorithms too.
    ASSERT_EQ(CryptoOpen(&state, "md5"), CRYPTO_SUCCESS);
    EXPECT_EQ(CryptoStateAvailable(state), 1);
    ASSERT_EQ(CryptoClose(state), CRYPTO_SUCCESS);
    EXPECT_EQ(CryptoStateAvailable(nullptr), 0);
}

TEST_F(Loading, FinishingTheLibraryUnloadsEveryPlugin) {
    installListed(CRLIB_TEST_PLUGIN_AES, "plugaes", "_blci", kAesFile);
    installListed(CRLIB_TEST_PLUGIN_RLE, "plugrle", "_comp", kRleFile);
    ASSERT_EQ(CryptoAlgLoad("plugaes"), 1);
    ASSERT_EQ(CryptoAlgLoad("plugrle"), 1);
    CryptoState* state = nullptr;
    // This handle is left open on purpose: a new start has to close the libraries whatever the use
    // counts say. The state is not used afterwards, since the plug-in code behind it is no longer
    // mapped.
    ASSERT_EQ(CryptoOpen(&state, "plugrle"), CRYPTO_SUCCESS);
    ASSERT_EQ(CryptoPluginInit(), CRYPTO_SUCCESS) << "a new start finishes the old one";
    EXPECT_FALSE(mapped(kAesFile));
    EXPECT_FALSE(mapped(kRleFile));
    EXPECT_EQ(CryptoAlgLoaded("plugaes"), 0);
    // The new start clears the registry but not the files, so the list entry still leads to an
    // authentic library.
    ASSERT_EQ(CryptoAlgLoad("plugaes"), 1) << "plug-ins are loaded again after a new start";
}

}  // namespace
}  // namespace crlibtest
