// CryptoControl: the numbered get and set commands.
#include <cstdlib>
#include <cstring>

#include "digests/DigestTransforms.h"
#include "modes/BlockModes.h"
#include "modes/KeyRegister.h"
#include "output/TransformOutput.h"

namespace {

// The bytes are copied out instead of being read through an int32_t pointer, so the caller's
// buffer needs no particular alignment. It must hold four readable bytes: the integer commands do
// not consult *length.
int32_t readInt(const void* buffer) {
    int32_t value;
    std::memcpy(&value, buffer, sizeof(value));
    return value;
}

void writeInt(void* buffer, int32_t value) { std::memcpy(buffer, &value, sizeof(value)); }

bool isBlock(uint32_t kind) { return kind == CRYPTO_KIND_BLOCK_CIPHER; }
bool isBlockOrDigest(uint32_t kind) {
    return kind == CRYPTO_KIND_BLOCK_CIPHER || kind == CRYPTO_KIND_DIGEST;
}

// Image windows of commands 13 to 16: first byte and size, the same for get and set.
bool imageWindow(int32_t command, size_t* offset, size_t* size) {
    switch (command) {
    case CRYPTO_CMD_IMAGE: *offset = 0; *size = CRYPTO_CONTEXT_IMAGE_SIZE; return true;
    case CRYPTO_CMD_IMAGE_HEAD24: *offset = 0; *size = 24; return true;
    // Covers bytes 16 to 47, so it shares bytes 16 to 23 with the 24-byte head window.
    case CRYPTO_CMD_IMAGE_MIDDLE32: *offset = 16; *size = 32; return true;
    case CRYPTO_CMD_IMAGE_HEAD16: *offset = 0; *size = 16; return true;
    default: return false;
    }
}

// Copies one window of the raw context out or in. Both callers pass only the four image commands,
// so the result of imageWindow is not looked at. A get reports the window's size in *length; a set
// leaves *length alone.
int32_t image(CryptoState* handle, bool get, int32_t command, void* buffer, int32_t* length) {
    size_t offset = 0;
    size_t size = 0;
    imageWindow(command, &offset, &size);
    // The sign is tested before the cast, since a negative length would become a huge size_t. A
    // longer buffer is accepted: with *length 40 the middle window still copies 32 bytes, and a
    // get then sets *length to 32.
    if (*length < 0 || static_cast<size_t>(*length) < size) {
        return CRYPTO_INVALID_PARAMETER;
    }
    auto* bytes = reinterpret_cast<unsigned char*>(&handle->context);
    if (get) {
        std::memcpy(buffer, bytes + offset, size);
        *length = static_cast<int32_t>(size);
    } else {
        std::memcpy(bytes + offset, buffer, size);
    }
    return CRYPTO_SUCCESS;
}

// Answers from the context where a set command or a transform can change the value, and from the
// descriptor where it is fixed for the algorithm. The integer commands write four bytes and leave
// *length as it was.
int32_t getCommand(CryptoState* handle, int32_t command, void* buffer, int32_t* length) {
    const CryptoAlgDescriptor* d = handle->descriptor;
    CryptoContext& ctx = handle->context;
    const uint32_t kind = d->kind;
    switch (command) {
    case CRYPTO_CMD_KEY_LENGTH:
        if (isBlockOrDigest(kind)) {
            writeInt(buffer, ctx.key_length);
        } else if (kind == CRYPTO_KIND_STREAM_CIPHER) {
            writeInt(buffer, static_cast<int32_t>(d->key_length));
        } else {
            return CRYPTO_NOT_SUPPORTED;
        }
        return CRYPTO_SUCCESS;
    case CRYPTO_CMD_BLOCK_LENGTH:
        if (isBlockOrDigest(kind)) {
            writeInt(buffer, ctx.block_length);
        } else if (kind == CRYPTO_KIND_STREAM_CIPHER) {
            // For a stream cipher the context field cannot be used here: streamTransform
            // overwrites ctx.block_length with the length of its latest input.
            writeInt(buffer, static_cast<int32_t>(d->block_length));
        } else {
            return CRYPTO_NOT_SUPPORTED;
        }
        return CRYPTO_SUCCESS;
    case CRYPTO_CMD_MODE:
        if (!isBlock(kind)) {
            return CRYPTO_NOT_SUPPORTED;
        }
        writeInt(buffer, ctx.mode);
        return CRYPTO_SUCCESS;
    case CRYPTO_CMD_IV:
        // The length is compared before the kind, so a digest handle reports CRYPTO_BAD_IV_LENGTH
        // for a wrong length and CRYPTO_NOT_SUPPORTED only when the length happens to match.
        if (*length != ctx.block_length) {
            return CRYPTO_BAD_IV_LENGTH;
        }
        if (!isBlock(kind)) {
            return CRYPTO_NOT_SUPPORTED;
        }
        // A missing IV is a success with *length 0, so a caller has to look at *length before
        // using the buffer.
        if (ctx.iv == nullptr) {
            *length = 0;
        } else {
            std::memcpy(buffer, ctx.iv, static_cast<size_t>(ctx.block_length));
            *length = ctx.block_length;
        }
        return CRYPTO_SUCCESS;
    case CRYPTO_CMD_FUNCTION:
        if (isBlockOrDigest(kind)) {
            writeInt(buffer, ctx.function);
        } else if (kind == CRYPTO_KIND_COMPRESSION) {
            // Compression handles keep the selected operation in key_length, where selectFunction
            // stores it and compressionTransform looks for it.
            writeInt(buffer, ctx.key_length);
        } else {
            return CRYPTO_NOT_SUPPORTED;
        }
        return CRYPTO_SUCCESS;
    case CRYPTO_CMD_RESOLUTION:
        if (kind != CRYPTO_KIND_STREAM_CIPHER) {
            return CRYPTO_NOT_SUPPORTED;
        }
        // A stream cipher has no block mode; prepare stores the resolution in this field.
        writeInt(buffer, ctx.mode);
        return CRYPTO_SUCCESS;
    case CRYPTO_CMD_OUTPUT_LENGTH:
        if (!isBlockOrDigest(kind)) {
            return CRYPTO_NOT_SUPPORTED;
        }
        writeInt(buffer, static_cast<int32_t>(d->output_length));
        return CRYPTO_SUCCESS;
    case CRYPTO_CMD_SEED:
        if (!isBlock(kind) || *length < CRYPTO_SEED_SIZE) {
            return CRYPTO_BAD_SEED;
        }
        // Reading the seed also advances it: the register is clocked first and then copied out, so
        // two gets in a row return different bytes. A get is therefore not free of side effects on
        // the handle.
        crlib::clockRegister(ctx.lfsr);
        crlib::registerBytes(ctx.lfsr, static_cast<unsigned char*>(buffer));
        *length = CRYPTO_SEED_SIZE;
        return CRYPTO_SUCCESS;
    case CRYPTO_CMD_IMAGE:
    case CRYPTO_CMD_IMAGE_HEAD24:
    case CRYPTO_CMD_IMAGE_MIDDLE32:
    case CRYPTO_CMD_IMAGE_HEAD16:
        return image(handle, true, command, buffer, length);
    // An unlisted command succeeds without touching buffer or *length, so success alone does not
    // prove that a value was written.
    default:
        return CRYPTO_SUCCESS;
    }
}

// Which functions are accepted, and which field holds the choice, depends on the kind. A refused
// function leaves the context as it was.
int32_t selectFunction(CryptoState* handle, int32_t function) {
    CryptoContext& ctx = handle->context;
    switch (handle->descriptor->kind) {
    case CRYPTO_KIND_BLOCK_CIPHER:
        if (function == CRYPTO_FUNCTION_HASH || function == CRYPTO_FUNCTION_MAC) {
            // Hashing and MACs with a block cipher bring CBC with them. The mode stays CBC if
            // encrypt or decrypt is selected afterwards, so a caller who wants another mode must
            // set it again.
            ctx.mode = CRYPTO_MODE_CBC;
        } else if (function != CRYPTO_FUNCTION_ENCRYPT && function != CRYPTO_FUNCTION_DECRYPT) {
            return CRYPTO_SET_FAILED;
        }
        ctx.function = function;
        return CRYPTO_SUCCESS;
    case CRYPTO_KIND_DIGEST:
        if (function != CRYPTO_FUNCTION_HASH && function != CRYPTO_FUNCTION_MAC) {
            return CRYPTO_SET_FAILED;
        }
        ctx.function = function;
        return CRYPTO_SUCCESS;
    case CRYPTO_KIND_COMPRESSION:
        if (function != CRYPTO_FUNCTION_FIRST_OPERATION &&
            function != CRYPTO_FUNCTION_SECOND_OPERATION) {
            return CRYPTO_SET_FAILED;
        }
        ctx.key_length = function;
        return CRYPTO_SUCCESS;
    default:
        return CRYPTO_SET_FAILED;
    }
}

// The kind decides which member of slot1 is meant: set_key for the two cipher kinds, while digests
// use slot1 for begin and compression for its first operation. Digest keys therefore go through
// setDigestKey instead.
int32_t setKey(CryptoState* handle, const void* key, int32_t length) {
    const CryptoAlgDescriptor* d = handle->descriptor;
    const auto* bytes = static_cast<const unsigned char*>(key);
    switch (d->kind) {
    case CRYPTO_KIND_BLOCK_CIPHER:
    case CRYPTO_KIND_STREAM_CIPHER:
        // An absent entry and any failure status of the algorithm both become CRYPTO_SET_FAILED;
        // the algorithm's own code is not passed on.
        if (d->slot1.set_key == nullptr ||
            d->slot1.set_key(&handle->context, bytes, length) != CRYPTO_SUCCESS) {
            return CRYPTO_SET_FAILED;
        }
        return CRYPTO_SUCCESS;
    case CRYPTO_KIND_DIGEST:
        return crlib::setDigestKey(handle, bytes, length);
    default:
        return CRYPTO_SET_FAILED;
    }
}

// Runs once per packet: the handle's IV buffer (descriptor block length, from open on) is
// overwritten in place; a buffer is made only when an image left the handle without one.
int32_t setIv(CryptoState* handle, const void* buffer, int32_t length) {
    CryptoContext& ctx = handle->context;
    if (length != ctx.block_length) {
        return CRYPTO_BAD_IV_LENGTH;
    }
    // The length is checked against the descriptor as well, because an image set can replace
    // ctx.block_length while the IV buffer keeps the size it was allocated with at open.
    if (!isBlock(handle->descriptor->kind) || length <= 0 ||
        static_cast<uint32_t>(length) != handle->descriptor->block_length ||
        static_cast<size_t>(length) > crlib::kMaxBlockLength) {
        return CRYPTO_CANNOT_SET_IV;
    }
    if (ctx.iv == nullptr) {
        ctx.iv = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(length)));
        if (ctx.iv == nullptr) {
            return CRYPTO_CANNOT_SET_IV;
        }
    }
    // The pointer in ctx.iv stays the same, so a handle that shares the buffer through an image
    // sees the new IV too.
    std::memcpy(ctx.iv, buffer, static_cast<size_t>(length));
    return CRYPTO_SUCCESS;
}

// Only CFB, OFB and CTR use a segment length. In other modes the call is refused and the stored
// value is kept.
int32_t setSegmentLength(CryptoState* handle, int32_t value) {
    CryptoContext& ctx = handle->context;
    const int32_t mode = ctx.mode;
    if (!isBlock(handle->descriptor->kind) ||
        (mode != CRYPTO_MODE_CFB && mode != CRYPTO_MODE_OFB && mode != CRYPTO_MODE_CTR)) {
        return CRYPTO_SET_FAILED;
    }
    if (value >= 1 && value <= ctx.block_length) {
        ctx.segment_length = value;
        return CRYPTO_SUCCESS;
    }
    // A value out of range is refused but still resets the field to the mode's default. With
    // 16-byte blocks, 17 in CFB leaves 1, and 0 in OFB leaves 16.
    ctx.segment_length = mode == CRYPTO_MODE_CFB ? 1 : ctx.block_length;
    return CRYPTO_SET_FAILED;
}

int32_t setCommand(CryptoState* handle, int32_t command, void* buffer, int32_t* length) {
    CryptoAlgDescriptor* d = handle->descriptor;
    CryptoContext& ctx = handle->context;
    const uint32_t kind = d->kind;
    switch (command) {
    case CRYPTO_CMD_KEY_LENGTH:
        if (!isBlockOrDigest(kind)) {
            return CRYPTO_NOT_SUPPORTED;
        }
        ctx.key_length = readInt(buffer);
        return CRYPTO_SUCCESS;
    case CRYPTO_CMD_BLOCK_LENGTH: {
        if (!isBlockOrDigest(kind)) {
            // For the remaining kinds this command is ignored with success, whereas the key length
            // command above reports CRYPTO_NOT_SUPPORTED.
            return CRYPTO_SUCCESS;
        }
        const int32_t value = readInt(buffer);
        // A negative value is caught before the cast to unsigned. Only the descriptor's own length
        // passes: for a 16-byte block cipher 16 succeeds and 8 fails.
        if (value < 0 || static_cast<uint32_t>(value) != d->block_length) {
            return CRYPTO_SET_FAILED;  // buffers of the handle are sized by the descriptor
        }
        ctx.block_length = value;
        return CRYPTO_SUCCESS;
    }
    case CRYPTO_CMD_MODE:
        return crlib::selectBlockMode(handle, readInt(buffer));
    case CRYPTO_CMD_IV:
        return setIv(handle, buffer, *length);
    case CRYPTO_CMD_KEY:
        return setKey(handle, buffer, *length);
    case CRYPTO_CMD_FUNCTION:
        return selectFunction(handle, readInt(buffer));
    case CRYPTO_CMD_OUTPUT_LENGTH: {
        if (kind != CRYPTO_KIND_DIGEST) {
            return CRYPTO_SUCCESS;
        }
        const int32_t value = readInt(buffer);
        if (value < 1 || static_cast<size_t>(value) > crlib::kMaxDigestLength) {
            return CRYPTO_SET_FAILED;
        }
        d->output_length = static_cast<uint32_t>(value);
        // Digest handles carry their output length in ctx.mode, as prepare sets it up at open.
        ctx.mode = value;
        return CRYPTO_SUCCESS;
    }
    case CRYPTO_CMD_KEY_STORE:
        if (isBlock(kind)) {
            // Only the pointer is stored, so the buffer stays the caller's and must outlive its
            // use by the handle.
            ctx.key_store = static_cast<unsigned char*>(buffer);
        }
        return CRYPTO_SUCCESS;
    case CRYPTO_CMD_KEY_STORE_SIZE: {
        const int32_t value = readInt(buffer);
        // The store must hold at least one block: 15 is refused for a 16-byte block. The range is
        // tested before the kind, so other kinds can get this status too.
        if (value < ctx.block_length || value <= 0) {
            return CRYPTO_BAD_KEY_STORE_SIZE;
        }
        if (isBlock(kind)) {
            ctx.key_store_size = static_cast<uint64_t>(value);
        }
        return CRYPTO_SUCCESS;
    }
    case CRYPTO_CMD_SEED:
        // The length is tested first, so seedRegister runs only when the caller has announced
        // exactly CRYPTO_SEED_SIZE bytes.
        if (*length != CRYPTO_SEED_SIZE || !isBlock(kind) ||
            !crlib::seedRegister(ctx.lfsr, static_cast<const unsigned char*>(buffer))) {
            return CRYPTO_BAD_SEED;
        }
        return CRYPTO_SUCCESS;
    case CRYPTO_CMD_IMAGE:
    case CRYPTO_CMD_IMAGE_HEAD24:
    case CRYPTO_CMD_IMAGE_MIDDLE32:
    case CRYPTO_CMD_IMAGE_HEAD16:
        return image(handle, false, command, buffer, length);
    case CRYPTO_CMD_SEGMENT_LENGTH:
        return setSegmentLength(handle, readInt(buffer));
    default:
        return CRYPTO_SUCCESS;
    }
}

}  // namespace

extern "C" {

// Checks the arguments common to all commands and then hands over to getCommand or setCommand.
// buffer and length must be non-null even for commands that use only one of them.
int32_t CryptoControl(CryptoState* handle, int32_t operation, int32_t command, void* buffer,
                      int32_t* length) {
    if (handle == nullptr || buffer == nullptr || length == nullptr ||
        (operation != CRYPTO_GET && operation != CRYPTO_SET) || handle->descriptor == nullptr) {
        return CRYPTO_INVALID_PARAMETER;
    }
    return operation == CRYPTO_GET ? getCommand(handle, command, buffer, length)
                                   : setCommand(handle, command, buffer, length);
}

}  // extern "C"
