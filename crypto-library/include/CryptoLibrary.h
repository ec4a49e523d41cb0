/*
 * crlib: handle-based cipher and digest library with C linkage.
 *
 * A caller initialises the library once (CryptoPluginInit), opens a handle by
 * algorithm name (CryptoOpen), configures it with numbered control commands
 * (CryptoControl) and pushes buffers through CryptoTransform. Output buffers
 * and error texts are allocated with malloc and released by the caller with free.
 */
#ifndef CRYPTO_LIBRARY_H
#define CRYPTO_LIBRARY_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Status codes: 1 is success; lookups return 0 for "not found". ---- */
#define CRYPTO_FAILED                       0
#define CRYPTO_SUCCESS                      1
#define CRYPTO_NOT_AUTHENTICATED            2
#define CRYPTO_GENERAL_ERROR                3
#define CRYPTO_NOT_SUPPORTED                4
#define CRYPTO_INVALID_HANDLE               5
#define CRYPTO_NO_MEMORY                    6
#define CRYPTO_INVALID_PARAMETER            7
#define CRYPTO_NOT_INITIALIZED              10
#define CRYPTO_ALG_NOT_REGISTERED           11
#define CRYPTO_ALG_NOT_LOADED               12
#define CRYPTO_CANNOT_CREATE_HANDLE         13
#define CRYPTO_NULL_HANDLE                  14
#define CRYPTO_NULL_KEY                     15
#define CRYPTO_BAD_KEY_LENGTH               16
#define CRYPTO_CANNOT_REMOVE_HANDLE         17
#define CRYPTO_TRANSFORM_FAILED             18
#define CRYPTO_SET_FAILED                   19
#define CRYPTO_GET_FAILED                   20
#define CRYPTO_BAD_IV_LENGTH                21
#define CRYPTO_CANNOT_SET_IV                22
#define CRYPTO_CANNOT_GET_IV                23
#define CRYPTO_IV_NOT_SET                   24
#define CRYPTO_BAD_FEEDBACK_LENGTH          25
#define CRYPTO_CFB_BLOCK_CIPHERS_ONLY       26
#define CRYPTO_DIGEST_FAILED                27
#define CRYPTO_BLOCK_CIPHER_FAILED          28
#define CRYPTO_STREAM_CIPHER_FAILED         29
#define CRYPTO_NO_ALGORITHMS                30
#define CRYPTO_ALG_NOT_AUTHENTICATED        31
#define CRYPTO_ALG_FUNCTION_ERROR           32
#define CRYPTO_NULL_KEY_STORE               33
#define CRYPTO_BAD_KEY_STORE_SIZE           34
#define CRYPTO_BAD_SEED                     35
#define CRYPTO_COMPRESSION_INIT_FAILED      36
#define CRYPTO_COMPRESSION_FAILED           37
#define CRYPTO_CANNOT_ADD_STATIC            38

/* ---- Algorithm kinds ---- */
#define CRYPTO_KIND_BLOCK_CIPHER            1u
#define CRYPTO_KIND_STREAM_CIPHER           2u
#define CRYPTO_KIND_COMPRESSION             4u
#define CRYPTO_KIND_DIGEST                  5u

/* ---- Function codes held by a handle ---- */
#define CRYPTO_FUNCTION_ENCRYPT             1
#define CRYPTO_FUNCTION_DECRYPT             2
#define CRYPTO_FUNCTION_FIRST_OPERATION     5
#define CRYPTO_FUNCTION_SECOND_OPERATION    6
#define CRYPTO_FUNCTION_HASH                7
#define CRYPTO_FUNCTION_MAC                 8

/* ---- Modes of block-cipher handles ---- */
#define CRYPTO_MODE_ECB                     1
#define CRYPTO_MODE_CBC                     2
#define CRYPTO_MODE_CFB                     3
#define CRYPTO_MODE_OFB                     4
#define CRYPTO_MODE_RAZ                     5
#define CRYPTO_MODE_CTR                     6
#define CRYPTO_MODE_OLDCTR                  7

/* ---- CryptoControl operations and commands ---- */
#define CRYPTO_GET                          1
#define CRYPTO_SET                          2

#define CRYPTO_CMD_KEY_LENGTH               1
#define CRYPTO_CMD_BLOCK_LENGTH             2
#define CRYPTO_CMD_MODE                     3
#define CRYPTO_CMD_IV                       4
#define CRYPTO_CMD_KEY                      5
#define CRYPTO_CMD_FUNCTION                 6
#define CRYPTO_CMD_RESOLUTION               8
#define CRYPTO_CMD_OUTPUT_LENGTH            9
#define CRYPTO_CMD_KEY_STORE                10
#define CRYPTO_CMD_KEY_STORE_SIZE           11
#define CRYPTO_CMD_SEED                     12
#define CRYPTO_CMD_IMAGE                    13 /* whole 80-byte context image */
#define CRYPTO_CMD_IMAGE_HEAD24             14 /* image bytes 0..23 */
#define CRYPTO_CMD_IMAGE_MIDDLE32           15 /* image bytes 16..47 */
#define CRYPTO_CMD_IMAGE_HEAD16             16 /* image bytes 0..15 */
#define CRYPTO_CMD_SEGMENT_LENGTH           19

/* ---- Sources of CryptoAlgorithms ---- */
#define CRYPTO_SOURCE_STATIC                1
#define CRYPTO_SOURCE_DYNAMIC               2

/* ---- Ids of the statically registered algorithms ---- */
#define CRYPTO_ID_DES                       0x1002u
#define CRYPTO_ID_3DES                      0x1003u
#define CRYPTO_ID_AES                       0x1004u
#define CRYPTO_ID_AES256                    0x1006u
#define CRYPTO_ID_ZELK2                     0x1105u
#define CRYPTO_ID_ZELK128                   0x1108u
#define CRYPTO_ID_ZELK2FAST                 0x1119u
#define CRYPTO_ID_MD5                       0x5004u
#define CRYPTO_ID_SHA1                      0x5005u
#define CRYPTO_ID_SHA256                    0x500Du

#define CRYPTO_LIBRARY_VERSION              402
#define CRYPTO_ALG_NAME_SIZE                32
#define CRYPTO_LIBRARY_NAME_SIZE            32
#define CRYPTO_ERROR_TEXT_SIZE              200
#define CRYPTO_CONTEXT_IMAGE_SIZE           80
#define CRYPTO_SEED_SIZE                    16
#define CRYPTO_DEFAULT_KEY_STORE_SIZE       4096
/* Enough for every list CryptoAlgorithms can write. */
#define CRYPTO_ALG_LIST_SIZE                1024

/* ---- Plug-ins ---- */
/* List file: lines "key = value"; a key is an algorithm name with a kind suffix
 * ("_blci", "_di", "_comp", "_pubkey", "_ran", "_stci") or "_sign" for the signature. */
#define CRYPTO_PLUGIN_LIST_FILE             "/etc/crlib.conf"
/* Plug-in files are taken from this folder only. */
#define CRYPTO_PLUGIN_DIRECTORY             "/usr/lib/"
/* Optional plug-in authentication key: 32 hexadecimal digits, in a regular file owned by
 * root with no access for group or others. Absent: the built-in default key. */
#define CRYPTO_PLUGIN_KEY_FILE              "/etc/crlib.key"
/* Lines are read with a buffer of this size (at most 99 characters each). */
#define CRYPTO_LIST_LINE_SIZE               100
/* Size of the file-name buffer of CryptoGetAlgFileLinuxApp. */
#define CRYPTO_PLUGIN_FILE_SIZE             CRYPTO_LIST_LINE_SIZE
#define CRYPTO_PLUGIN_KEY_SIZE              16
#define CRYPTO_SIGNATURE_SIZE               16

/*
 * Transform context, embedded in every handle and handed to every algorithm
 * entry point. Its binary image is fixed: 80 bytes, little-endian, 8-byte
 * pointers. The meaning of the first fields depends on the algorithm kind.
 */
typedef struct CryptoContext {
    /* 0: block cipher: key length; digest: MAC key length; compression: function (5 or 6) */
    int32_t key_length;
    /* 4: block length; digest: input block length; stream: length of the current data */
    int32_t block_length;
    /* 8: block cipher: mode; digest: output length; stream: resolution */
    int32_t mode;
    /* 12: function (1, 2, 7, 8) */
    int32_t function;
    /* 16: block cipher: IV buffer (block_length bytes, owned by the handle);
     *     digest: the digest's running state (its private data) */
    union {
        unsigned char* iv;
        void* digest_state;
    };
    /* 24: block cipher: count of unused keystream bytes (4 bytes, 4 unused follow);
     *     digest: MAC key block (block_length bytes, owned by the handle) */
    union {
        int32_t unused_keystream;
        unsigned char* mac_key;
    };
    /* 32: block cipher: private data (key schedule) made by its initialise entry */
    void* private_data;
    /* 40: key-selection register w0..w3; w3 holds the most significant bits */
    uint32_t lfsr[4];
    /* 56: key store (caller's memory) */
    unsigned char* key_store;
    /* 64: key store size in bytes */
    uint64_t key_store_size;
    /* 72: segment length of CFB, OFB and CTR */
    int32_t segment_length;
    /* 76 */
    int32_t reserved;
} CryptoContext;

/* ---- Entry points. Each takes the handle's context first and returns 1 on success. ---- */
typedef int32_t (*CryptoContextFn)(CryptoContext* ctx);
/* block and stream cipher slot 1 */
typedef int32_t (*CryptoSetKeyFn)(CryptoContext* ctx, const unsigned char* key, int32_t length);
/* block cipher slots 2 and 3: one block from in to out (in may equal out) */
typedef int32_t (*CryptoBlockFn)(CryptoContext* ctx, const unsigned char* in, unsigned char* out);
/* stream cipher slot 2 */
typedef int32_t (*CryptoStreamFn)(CryptoContext* ctx, const unsigned char* in, unsigned char* out,
                                  int32_t length);
/* compression slots 1 and 2: result buffer owned by the algorithm */
typedef int32_t (*CryptoCompressFn)(CryptoContext* ctx, const void* in, int32_t length,
                                    void** result, int32_t* result_length);
/* compression slot 3: takes a result buffer of slot 1 or 2 back */
typedef int32_t (*CryptoReleaseBufferFn)(void* buffer);
/* digest slot 2 */
typedef int32_t (*CryptoDigestUpdateFn)(CryptoContext* ctx, const unsigned char* data,
                                        int32_t length);
/* digest slot 3: writes the digest */
typedef int32_t (*CryptoDigestFinishFn)(CryptoContext* ctx, unsigned char* out);

/*
 * Algorithm descriptor, one per registered algorithm. Slot use by kind:
 *   slot | block cipher | stream cipher | compression      | digest
 *   1    | set_key      | set_key       | first_operation  | begin
 *   2    | encrypt      | transform     | second_operation | update
 *   3    | decrypt      | stream_init   | release_buffer   | finish
 *   4    | init         | stream_release| init             | init
 *   5    | release      | (not used)    | release          | release
 */
typedef struct CryptoAlgDescriptor {
    uint32_t kind;
    char name[CRYPTO_ALG_NAME_SIZE];
    uint32_t id;
    uint32_t block_length;
    uint32_t key_length;
    uint32_t output_length;
    uint32_t use_count;
    void* library_handle; /* dynamic-loader handle of a plug-in; NULL when static */
    struct CryptoAlgDescriptor* next;
    struct CryptoAlgDescriptor* prev;
    union {
        CryptoSetKeyFn set_key;
        CryptoCompressFn first_operation;
        CryptoContextFn begin;
    } slot1;
    union {
        CryptoBlockFn encrypt;
        CryptoStreamFn transform;
        CryptoCompressFn second_operation;
        CryptoDigestUpdateFn update;
    } slot2;
    union {
        CryptoBlockFn decrypt;
        CryptoContextFn stream_init;
        CryptoReleaseBufferFn release_buffer;
        CryptoDigestFinishFn finish;
    } slot3;
    union {
        CryptoContextFn init;
        CryptoContextFn stream_release;
    } slot4;
    union {
        CryptoContextFn release;
    } slot5;
} CryptoAlgDescriptor;

/* Handle record; callers hold it as an opaque pointer. */
typedef struct CryptoState {
    struct CryptoState* next;
    struct CryptoState* prev;
    CryptoAlgDescriptor* descriptor;
    CryptoContext context;
} CryptoState;

/* Library record, one per process; NULL pCryptoPluginInfo means "not initialised". */
typedef struct CryptoPluginInfo {
    uint32_t format; /* always 4 */
    char name[CRYPTO_LIBRARY_NAME_SIZE];
    CryptoAlgDescriptor* head; /* most recently registered descriptor */
} CryptoPluginInfo;

extern CryptoPluginInfo* pCryptoPluginInfo;
extern CryptoState* pheader_state_list;

/* ---- Lifecycle ---- */
int32_t GetCryptoLibVersion(void);
int32_t CryptoPluginInit(void);
int32_t CryptoPluginFini(void);

/* ---- Registry ---- */
int32_t CryptoAddStaticAlgorithms(void);
int32_t CryptoAlgRegister(CryptoAlgDescriptor* descriptor);
int32_t CryptoAddToAlgList(CryptoAlgDescriptor* descriptor);
/* 1 and the descriptor, or 0 and NULL. */
int32_t CryptoAlgGet(CryptoAlgDescriptor** descriptor, const char* name);
int32_t CryptoGetAlgName(unsigned int id, char* name); /* name: CRYPTO_ALG_NAME_SIZE bytes */
int32_t CryptoGetAlgID(const char* name, unsigned int* id);
/* list: at least CRYPTO_ALG_LIST_SIZE bytes */
int32_t CryptoAlgorithms(int32_t source, unsigned int kind, char* list);
int32_t CryptoGetStaticAlgs(unsigned int kind, char* list);
int32_t CryptoGetDynamicAlgs(unsigned int kind, char* list);

/* ---- Handles ---- */
int32_t CryptoOpen(CryptoState** handle, const char* name);
int32_t CryptoClose(CryptoState* handle);
int32_t CryptoControl(CryptoState* handle, int32_t operation, int32_t command, void* buffer,
                      int32_t* length);
/* An "aes", "aes256", "des" or "3des" handle whose key was never set refuses to transform
 * with CRYPTO_ALG_FUNCTION_ERROR (32) instead of ciphering under no key. */
int32_t CryptoTransform(CryptoState* handle, const void* input, int32_t length, void** output,
                        int32_t* output_length);

/* ---- Plug-ins: list file, authenticity, loading. These return 1 or 0. ---- */
/* Keys of the list file's kind lines, each followed by one blank, in a malloc'ed text. */
int32_t CryptoGetAlgListLinuxApp(char** list);
int32_t CryptoPluginInitLinuxApp(char** list);
/* Algorithm name of a list-file key; name needs strlen(key) + 1 bytes. 0: no suffix. */
int32_t GetNameofAlg(const char* key, char* name);
/* file: CRYPTO_PLUGIN_FILE_SIZE bytes. */
int32_t CryptoGetAlgFileLinuxApp(const char* algorithm, char* file);
/* signature: CRYPTO_SIGNATURE_SIZE bytes; the value must be exactly 32 hexadecimal digits. */
int32_t CryptoGetAlgSignLinuxApp(const char* algorithm, unsigned char* signature);
/* Pairs of hexadecimal digits to bytes, up to the first other character; out needs
 * strlen(hex) / 2 bytes. Returns the number of bytes written. */
int32_t HexToBinary(const char* hex, unsigned char* out);
/* HMAC-MD5 with the plug-in key; mac: CRYPTO_SIGNATURE_SIZE bytes. */
int32_t CryptoAuthenticGetHMAC(const void* data, int32_t length, unsigned char* mac);
int32_t CryptoAlgAuthenticated(const char* algorithm);
int32_t CryptoAlgRegistered(const char* algorithm);
int32_t CryptoAlgLoad(const char* algorithm);
int32_t CryptoAlgLoaded(const char* algorithm);
int32_t CryptoRemoveFromAlgList(CryptoAlgDescriptor* descriptor);
int32_t CryptoAlgUnload(CryptoAlgDescriptor* descriptor);
int32_t CryptoStateAvailable(CryptoState* handle);

/* A plug-in exports this: a filled descriptor owned by the plug-in. */
typedef CryptoAlgDescriptor* (*CryptoCreateInstanceFn)(void);

/* ---- Status texts (allocated with malloc, CRYPTO_ERROR_TEXT_SIZE bytes) ---- */
int32_t CryptoInterpretError(int32_t code, char** text);

#ifdef __cplusplus
}

static_assert(sizeof(CryptoContext) == CRYPTO_CONTEXT_IMAGE_SIZE, "context image is 80 bytes");
static_assert(offsetof(CryptoContext, iv) == 16, "IV at offset 16");
static_assert(offsetof(CryptoContext, unused_keystream) == 24, "keystream count at offset 24");
static_assert(offsetof(CryptoContext, private_data) == 32, "private data at offset 32");
static_assert(offsetof(CryptoContext, lfsr) == 40, "register at offset 40");
static_assert(offsetof(CryptoContext, key_store) == 56, "key store at offset 56");
static_assert(offsetof(CryptoContext, key_store_size) == 64, "key store size at offset 64");
static_assert(offsetof(CryptoContext, segment_length) == 72, "segment length at offset 72");
#else
_Static_assert(sizeof(CryptoContext) == CRYPTO_CONTEXT_IMAGE_SIZE, "context image is 80 bytes");
#endif

#endif /* CRYPTO_LIBRARY_H */
