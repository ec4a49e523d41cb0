// CryptoTransform: dispatch by kind and function, and the plug-in kinds' transforms.
#include <cstring>

#include "digests/DigestTransforms.h"
#include "modes/BlockModes.h"
#include "output/TransformOutput.h"

namespace {

// Output has the same length as the input. The transform entry writes straight into the buffer
// from handOut, so no extra copy is made.
int32_t streamTransform(CryptoState* handle, const unsigned char* input, int32_t length,
                        void** output, int32_t* output_length) {
    const CryptoAlgDescriptor* d = handle->descriptor;
    if (d->slot2.transform == nullptr) {
        return CRYPTO_ALG_FUNCTION_ERROR;
    }
    // Stored before the entry runs, and for empty input as well. This is why the block length
    // command answers from the descriptor for stream ciphers.
    handle->context.block_length = length;
    if (length == 0) {
        return CRYPTO_SUCCESS;
    }
    unsigned char* out = crlib::handOut(static_cast<size_t>(length), output, output_length);
    if (out == nullptr) {
        return CRYPTO_NO_MEMORY;
    }
    return d->slot2.transform(&handle->context, input, out, length) == CRYPTO_SUCCESS
               ? CRYPTO_SUCCESS
               : CRYPTO_ALG_FUNCTION_ERROR;
}

int32_t compressionTransform(CryptoState* handle, const unsigned char* input, int32_t length,
                             void** output, int32_t* output_length) {
    const CryptoAlgDescriptor* d = handle->descriptor;
    // For this kind key_length holds the selected operation, not a key size; context.function
    // plays no part.
    const int32_t function = handle->context.key_length;
    CryptoCompressFn operation = function == CRYPTO_FUNCTION_FIRST_OPERATION    ? d->slot1.first_operation
                                 : function == CRYPTO_FUNCTION_SECOND_OPERATION ? d->slot2.second_operation
                                                                                : nullptr;
    if (operation == nullptr) {
        return CRYPTO_FAILED;
    }
    void* result = nullptr;
    int32_t result_length = 0;
    const int32_t status = operation(&handle->context, input, length, &result, &result_length);
    if (status == CRYPTO_COMPRESSION_FAILED) {
        return status;
    }
    // The result buffer belongs to the algorithm, so it must go back through the algorithm's own
    // release_buffer instead of free. Every return after this point calls this once.
    auto giveBack = [&] {
        if (result != nullptr && d->slot3.release_buffer != nullptr) {
            d->slot3.release_buffer(result);
        }
    };
    // A negative length, or a positive length without a buffer, is treated as a failed operation
    // before anything is copied.
    if (result_length < 0 || (result == nullptr && result_length > 0)) {
        giveBack();
        return CRYPTO_COMPRESSION_FAILED;
    }
    if (result_length > 0) {
        unsigned char* out = crlib::handOut(static_cast<size_t>(result_length), output, output_length);
        if (out == nullptr) {
            giveBack();
            return CRYPTO_NO_MEMORY;
        }
        std::memcpy(out, result, static_cast<size_t>(result_length));
    }
    giveBack();
    // The operation's own status is passed on along with the output, so a code other than success
    // can accompany valid data.
    return status;
}

}  // namespace

extern "C" {

int32_t CryptoTransform(CryptoState* handle, const void* input, int32_t length, void** output,
                        int32_t* output_length) {
    // Null input is accepted only with length 0, which lets a caller make a call without data. A
    // negative length is refused in either case.
    if (handle == nullptr || handle->descriptor == nullptr || output == nullptr ||
        output_length == nullptr || (input == nullptr && length != 0) ||
        (input != nullptr && length < 0)) {
        return CRYPTO_INVALID_PARAMETER;
    }
    // The outputs are reset before dispatch, so a path that returns early, such as an empty stream
    // input, does not leave the caller's old values in place.
    crlib::noOutput(output, output_length);
    const auto* in = static_cast<const unsigned char*>(input);
    const int32_t function = handle->context.function;
    switch (handle->descriptor->kind) {
    case CRYPTO_KIND_BLOCK_CIPHER:
        // MAC and hash are picked out first; any other function of a block cipher is left to
        // blockModeTransform, which receives the whole handle.
        if (function == CRYPTO_FUNCTION_MAC) {
            return crlib::blockCipherMac(handle, in, length, output, output_length);
        }
        if (function == CRYPTO_FUNCTION_HASH) {
            return crlib::blockCipherHash(handle, in, length, output, output_length);
        }
        return crlib::blockModeTransform(handle, in, length, output, output_length);
    case CRYPTO_KIND_STREAM_CIPHER:
        return streamTransform(handle, in, length, output, output_length);
    case CRYPTO_KIND_COMPRESSION:
        return compressionTransform(handle, in, length, output, output_length);
    case CRYPTO_KIND_DIGEST:
        if (function == CRYPTO_FUNCTION_HASH) {
            return crlib::digestHash(handle, in, length, output, output_length);
        }
        if (function == CRYPTO_FUNCTION_MAC) {
            return crlib::digestHmac(handle, in, length, output, output_length);
        }
        return CRYPTO_SUCCESS;
    default:
        return CRYPTO_SUCCESS;
    }
}

}  // extern "C"
