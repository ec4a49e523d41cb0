// Lifecycle, registry, handles, argument checks and status texts.
#include <cstring>
#include <thread>

#include "CrlibTestSupport.h"

namespace crlibtest {
namespace {

// Uses TEST without the LibraryTest fixture, because the fixture would initialise the library
// first. It also needs earlier tests in the same process to have finished the library. The version
// query is the one call here that answers without initialisation.
TEST(LibraryLifecycle, NothingWorksBeforeInitialisation) {
    CryptoState* state = nullptr;
    char list[CRYPTO_ALG_LIST_SIZE];
    EXPECT_EQ(CryptoOpen(&state, "aes"), CRYPTO_NOT_INITIALIZED);
    EXPECT_EQ(CryptoPluginFini(), CRYPTO_NOT_INITIALIZED);
    EXPECT_EQ(CryptoAlgorithms(CRYPTO_SOURCE_STATIC, CRYPTO_KIND_BLOCK_CIPHER, list),
              CRYPTO_NOT_INITIALIZED);
    EXPECT_EQ(GetCryptoLibVersion(), 402);
}

// Runs without the fixture because it counts its own initialisations. Two calls to
// CryptoPluginInit are followed by a single CryptoPluginFini, which must already clear
// pCryptoPluginInfo, so initialisations do not nest.
TEST(LibraryLifecycle, SecondInitialisationClosesHandlesAndRebuildsTheRegistry) {
    ASSERT_EQ(CryptoPluginInit(), CRYPTO_SUCCESS);
    char before[CRYPTO_ALG_LIST_SIZE];
    ASSERT_EQ(CryptoAlgorithms(CRYPTO_SOURCE_STATIC, CRYPTO_KIND_BLOCK_CIPHER, before), CRYPTO_SUCCESS);
    CryptoState* a = nullptr;
    CryptoState* b = nullptr;
    ASSERT_EQ(CryptoOpen(&a, "aes"), CRYPTO_SUCCESS);
    ASSERT_EQ(CryptoOpen(&b, "sha1"), CRYPTO_SUCCESS);
    ASSERT_EQ(CryptoPluginInit(), CRYPTO_SUCCESS);
    // The second initialisation must empty the handle list. From here on a and b are stale
    // pointers, and a is passed on only to check that CryptoClose reports it as unknown.
    EXPECT_EQ(pheader_state_list, nullptr);
    EXPECT_EQ(CryptoClose(a), CRYPTO_INVALID_HANDLE) << "already closed by the new initialisation";
    char after[CRYPTO_ALG_LIST_SIZE];
    ASSERT_EQ(CryptoAlgorithms(CRYPTO_SOURCE_STATIC, CRYPTO_KIND_BLOCK_CIPHER, after), CRYPTO_SUCCESS);
    // Equal lists show that the rebuilt registry has the same names in the same order, with no
    // entry lost or listed twice.
    EXPECT_STREQ(before, after);
    ASSERT_EQ(CryptoPluginFini(), CRYPTO_SUCCESS);
    EXPECT_EQ(pCryptoPluginInfo, nullptr);
}

class Registry : public LibraryTest {};

// Expected registry entry for one algorithm. The three lengths are in bytes; for a digest, output
// is the digest size and block is the size of its input block.
struct Row {
    const char* name;
    uint32_t id;
    uint32_t kind;
    int32_t block, key, output;
};

// Key and output lengths are separate values and need not agree: sha1 reports a key length of 16
// but an output of 20.
const Row kStandardRows[] = {
    {"3des", 4099, CRYPTO_KIND_BLOCK_CIPHER, 8, 24, 8},
    {"des", 4098, CRYPTO_KIND_BLOCK_CIPHER, 8, 8, 8},
    {"aes", 4100, CRYPTO_KIND_BLOCK_CIPHER, 16, 16, 16},
    {"aes256", 4102, CRYPTO_KIND_BLOCK_CIPHER, 16, 32, 16},
    {"md5", 20484, CRYPTO_KIND_DIGEST, 64, 16, 16},
    {"sha1", 20485, CRYPTO_KIND_DIGEST, 64, 16, 20},
    {"sha256", 20493, CRYPTO_KIND_DIGEST, 64, 32, 32},
};

// Kept apart from the standard rows because the test that reads them is built only with
// CRLIB_TEST_WITH_ZELK.
const Row kOwnRows[] = {
    {"zelk", 4360, CRYPTO_KIND_BLOCK_CIPHER, 16, 16, 16},
    {"zelk2", 4357, CRYPTO_KIND_BLOCK_CIPHER, 16, 32, 16},
    {"zelk2fast", 4377, CRYPTO_KIND_BLOCK_CIPHER, 16, 32, 16},
};

// Checks one row in both directions, name to id and id to name, and then through an open handle. A
// failed ASSERT leaves only this function, so the caller's loop still checks the remaining rows,
// and the trace names the row that failed.
void checkRow(const Row& row) {
    SCOPED_TRACE(row.name);
    unsigned int id = 0;
    // The lookups return 1 for a hit and 0 for a miss.
    ASSERT_EQ(CryptoGetAlgID(row.name, &id), 1);
    EXPECT_EQ(id, row.id);
    char name[CRYPTO_ALG_NAME_SIZE] = {};
    ASSERT_EQ(CryptoGetAlgName(row.id, name), 1);
    EXPECT_STREQ(name, row.name);
    Handle h(row.name);
    // Must be fatal: a failed open leaves state null, and the next line reads through it.
    ASSERT_EQ(h.open_status, CRYPTO_SUCCESS);
    EXPECT_EQ(h.state->descriptor->kind, row.kind);
    EXPECT_EQ(h.getInt(CRYPTO_CMD_BLOCK_LENGTH), row.block);
    EXPECT_EQ(h.getInt(CRYPTO_CMD_KEY_LENGTH), row.key);
    EXPECT_EQ(h.getInt(CRYPTO_CMD_OUTPUT_LENGTH), row.output);
}

TEST_F(Registry, StandardRowsHaveTheirIdsAndLengths) {
    for (const Row& row : kStandardRows) {
        checkRow(row);
    }
}

#ifdef CRLIB_TEST_WITH_ZELK
TEST_F(Registry, OwnCipherRowsHaveTheirIdsAndLengths) {
    for (const Row& row : kOwnRows) {
        checkRow(row);
    }
}
#endif

// Names come back comma-separated in reverse order of registration, so 3des, at the end of the
// cipher list, was registered first. A kind or source with no entries is still a success and gives
// an empty string.
TEST_F(Registry, ListsNamesNewestFirst) {
    struct Case {
        int32_t source;
        unsigned kind;
        const char* list;
    };
    const Case cases[] = {
#ifdef CRLIB_TEST_WITH_ZELK
        {CRYPTO_SOURCE_STATIC, CRYPTO_KIND_BLOCK_CIPHER, "zelk2fast,zelk2,aes256,aes,zelk,des,3des"},
#else
        {CRYPTO_SOURCE_STATIC, CRYPTO_KIND_BLOCK_CIPHER, "aes256,aes,des,3des"},
#endif
        {CRYPTO_SOURCE_STATIC, CRYPTO_KIND_DIGEST, "sha256,sha1,md5"},
        {CRYPTO_SOURCE_STATIC, CRYPTO_KIND_STREAM_CIPHER, ""},
        {CRYPTO_SOURCE_DYNAMIC, CRYPTO_KIND_BLOCK_CIPHER, ""},
    };
    for (const Case& c : cases) {
        char list[CRYPTO_ALG_LIST_SIZE];
        // Filling the buffer with 'x' removes any stray terminator, so the empty lists match only
        // if the library really writes one.
        std::memset(list, 'x', sizeof(list));
        EXPECT_EQ(CryptoAlgorithms(c.source, c.kind, list), CRYPTO_SUCCESS);
        EXPECT_STREQ(list, c.list);
    }
}

TEST_F(Registry, LookupsMissWithZero) {
    // The preset values show that a miss leaves the caller's id and name untouched.
    unsigned int id = 7;
    char name[CRYPTO_ALG_NAME_SIZE] = "unchanged";
    // Lookup is case-sensitive, so "AES" does not find "aes".
    EXPECT_EQ(CryptoGetAlgID("AES", &id), 0);
    EXPECT_EQ(CryptoGetAlgID(nullptr, &id), 0);
    EXPECT_EQ(id, 7u);
    EXPECT_EQ(CryptoGetAlgName(0x9999, name), 0);
    EXPECT_STREQ(name, "unchanged");
    CryptoAlgDescriptor* found = nullptr;
    EXPECT_EQ(CryptoAlgGet(&found, "sha1"), 1);
    EXPECT_STREQ(found->name, "sha1");
    // "sha" is only a prefix of "sha1" and must not match. Unlike the id and name lookups,
    // CryptoAlgGet overwrites its output on a miss, with null.
    EXPECT_EQ(CryptoAlgGet(&found, "sha"), 0);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(CryptoAlgRegister(nullptr), 0);
}

TEST_F(Registry, RegisteredDescriptorOpensByName) {
    // Static because the registry works on this very object, as the use_count check below shows.
    // The library is finished in TearDown, after a local variable would already be gone.
    static CryptoAlgDescriptor extra;
    // The object outlives one run of the test, so a repeated run must first clear what the last
    // one left in it.
    std::memset(&extra, 0, sizeof(extra));
    extra.kind = 9;  // a kind without defaults
    std::strcpy(extra.name, "extra");
    extra.id = 0x4242;
    ASSERT_EQ(CryptoAlgRegister(&extra), 1);
    EXPECT_EQ(CryptoAlgRegister(&extra), 0) << "already listed";
    Handle h("extra");
    EXPECT_EQ(h.open_status, CRYPTO_SUCCESS);
    // The descriptor has no functions in its slots, and for this kind a transform must still
    // succeed.
    EXPECT_EQ(h.transform(text("x")).status, CRYPTO_SUCCESS);
    // The count is read while h is still open, so the one handle shows as 1.
    EXPECT_EQ(extra.use_count, 1u);
}

// A null name is a bad parameter, while a name that is merely unknown, including "" and "aes "
// with its trailing space, cannot create a handle. In both cases state must stay null.
TEST_F(Registry, OpenChecksItsArguments) {
    struct Case {
        const char* name;
        int32_t status;
    };
    const Case cases[] = {{"aes", CRYPTO_SUCCESS},
                          {"AES", CRYPTO_CANNOT_CREATE_HANDLE},
                          {"aes ", CRYPTO_CANNOT_CREATE_HANDLE},
                          {"blowfish", CRYPTO_CANNOT_CREATE_HANDLE},
                          {"", CRYPTO_CANNOT_CREATE_HANDLE},
                          {nullptr, CRYPTO_INVALID_PARAMETER}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "null");
        CryptoState* state = nullptr;
        EXPECT_EQ(CryptoOpen(&state, c.name), c.status);
        EXPECT_EQ(state != nullptr, c.status == CRYPTO_SUCCESS);
        if (state != nullptr) {
            // A new handle becomes the head of the list. Each one is closed before the next open,
            // so the list is empty again after the loop.
            EXPECT_EQ(pheader_state_list, state);
            EXPECT_EQ(CryptoClose(state), CRYPTO_SUCCESS);
        }
    }
    EXPECT_EQ(pheader_state_list, nullptr);
    EXPECT_EQ(CryptoClose(nullptr), CRYPTO_INVALID_PARAMETER);
}

TEST_F(Registry, TransformChecksItsArguments) {
    Handle h("aes");
    // With a valid key set, each failure below can come only from the one argument that is wrong.
    ASSERT_EQ(h.setKey(Bytes(16, 1)), CRYPTO_SUCCESS);
    const unsigned char data[16] = {};
    void* output = nullptr;
    int32_t length = 0;
    EXPECT_EQ(CryptoTransform(nullptr, data, 16, &output, &length), CRYPTO_INVALID_PARAMETER);
    EXPECT_EQ(CryptoTransform(h.state, nullptr, 16, &output, &length), CRYPTO_INVALID_PARAMETER);
    EXPECT_EQ(CryptoTransform(h.state, data, -1, &output, &length), CRYPTO_INVALID_PARAMETER);
    EXPECT_EQ(CryptoTransform(h.state, data, 16, nullptr, &length), CRYPTO_INVALID_PARAMETER);
    EXPECT_EQ(CryptoTransform(h.state, data, 16, &output, nullptr), CRYPTO_INVALID_PARAMETER);
    // Null input is accepted when the length is 0; the same pointer with length 16 was refused
    // above.
    Result empty = h.transformRaw(nullptr, 0);
    EXPECT_EQ(empty.status, CRYPTO_SUCCESS);
    EXPECT_TRUE(empty.null_output);
}

TEST_F(Registry, HandlesOpenAndCloseConcurrently) {
    // Each thread runs its own handles; open and close share the lists.
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so the counters need no lock. They are read after
    // all threads have joined.
    std::vector<int> failures(8, 0);
    for (size_t t = 0; t < failures.size(); ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 200; ++i) {
                Handle cipher(t % 2 ? "aes" : "3des"), mac("sha1");
                const int32_t key_length = cipher.getInt(CRYPTO_CMD_KEY_LENGTH);
                // The order matters, and || stops at the first step that fails, so one pass adds
                // at most 1. The key length is asked from the handle because odd threads use aes
                // with 16 bytes and even ones 3des with 24. The 64 input bytes are whole blocks
                // for both, 4 for aes and 8 for 3des, and the MAC is as long as a sha1 digest, 20
                // bytes.
                if (cipher.setKey(Bytes(size_t(key_length), 7)) != CRYPTO_SUCCESS ||
                    cipher.set(CRYPTO_CMD_MODE, CRYPTO_MODE_CBC) != CRYPTO_SUCCESS ||
                    cipher.transform(Bytes(64, 1)).data.size() != 64 ||
                    mac.set(CRYPTO_CMD_FUNCTION, CRYPTO_FUNCTION_MAC) != CRYPTO_SUCCESS ||
                    mac.finish({Bytes(40, 2)}).size() != 20) {
                    ++failures[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(8, 0));
    // Every handle was closed by its destructor within the loop, so an entry left here would mean
    // that concurrent opens and closes damaged the list.
    EXPECT_EQ(pheader_state_list, nullptr);
}

TEST_F(Registry, StatusTextsAreTheLibrarysOwn) {
    // The index is the status code, so a row must not be added or removed in the middle. The texts
    // are compared byte for byte, so their spelling, double spaces and trailing blanks have to
    // stay as they are.
    const char* const texts[] = {
        "The requested operation couldnot be performed",
        "The requested operation performed successfully",
        "The cryptolibrary was not authenticated",
        "ERROR: A general error occurred",
        "ERROR: Requested Operation not Supported",
        "ERROR: The handle is not valid",
        "There is not enough memory",
        "ERROR: One of the input parameters is not valid",
        "",
        "",
        "ERROR: Crypto library was not initialized ",
        "ERROR: The requested alorithm was not registered",
        "ERROR: The requsted alorithm could not be loaded",
        "ERROR: Could not create handle, the requested algorithm is not in cryptolibrary",
        "ERROR: The input handle is null",
        "ERROR: The input key is null",
        "ERROR: The length of selected key is not correct",
        "ERROR: Could not remove input handle",
        "ERROR: Could not perform transform operation",
        "ERROR: Could not perform control set command",
        "ERROR: Could not perform control get command",
        "ERROR: The length of IV is not correct",
        "ERROR: Could not set IV",
        "ERROR: Could not get IV",
        "ERROR: IV was not set",
        "ERROR: feedback length is not correct",
        "ERROR: CFB mode is only useable for bl cis",
        "ERROR: Digest transformation was not performed",
        "ERROR: Block ci transformation was not performed",
        "ERROR: Stream ci transformation was not performed",
        "ERROR: There is not any reged alorithm in the crlibrary",
        "ERROR: The requested alorithm was not authticated by cr library",
        "ERROR: There is an error in the alorithm functions",
        "ERROR: The pointer to keystore is NULL",
        "ERROR: The size of keystore is not true",
        "ERROR: The lfsr seed is not true",
        "ERROR: Compression stream could not inited - maybe sets bad parameters",
        "ERROR:  Compression transformation was not performed",
        "ERROR:  Could not Add static algorithms",
        "",  // 39: no row
    };
    // Starts at -1 and ends at 39 to cover one code on each side of the table. Codes without a
    // text, such as 8 and 9, give an empty string and still succeed.
    for (int32_t code = -1; code < 40; ++code) {
        char* text = nullptr;
        ASSERT_EQ(CryptoInterpretError(code, &text), CRYPTO_SUCCESS);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, code < 0 ? "" : texts[code]) << "code " << code;
        // Each call returns a separately allocated string, even for an empty text, and the caller
        // frees it.
        std::free(text);
    }
    EXPECT_EQ(CryptoInterpretError(1, nullptr), CRYPTO_INVALID_PARAMETER);
}

}  // namespace
}  // namespace crlibtest
