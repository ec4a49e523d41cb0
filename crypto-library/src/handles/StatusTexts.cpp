// Texts of the status codes.
#include <cstdlib>
#include <cstring>

#include "CryptoLibrary.h"

namespace {

// Indexed directly by status code, so the order is part of the interface: a text inserted in the
// middle would shift every later code to the wrong message. New codes go at the end, without gaps.
const char* const kTexts[] = {
    /*  0 */ "The requested operation couldnot be performed",
    /*  1 */ "The requested operation performed successfully",
    /*  2 */ "The cryptolibrary was not authenticated",
    /*  3 */ "ERROR: A general error occurred",
    /*  4 */ "ERROR: Requested Operation not Supported",
    /*  5 */ "ERROR: The handle is not valid",
    /*  6 */ "There is not enough memory",
    /*  7 */ "ERROR: One of the input parameters is not valid",
    /*  8 */ "",
    /*  9 */ "",
    /* 10 */ "ERROR: Crypto library was not initialized ",
    /* 11 */ "ERROR: The requested alorithm was not registered",
    /* 12 */ "ERROR: The requsted alorithm could not be loaded",
    /* 13 */ "ERROR: Could not create handle, the requested algorithm is not in cryptolibrary",
    /* 14 */ "ERROR: The input handle is null",
    /* 15 */ "ERROR: The input key is null",
    /* 16 */ "ERROR: The length of selected key is not correct",
    /* 17 */ "ERROR: Could not remove input handle",
    /* 18 */ "ERROR: Could not perform transform operation",
    /* 19 */ "ERROR: Could not perform control set command",
    /* 20 */ "ERROR: Could not perform control get command",
    /* 21 */ "ERROR: The length of IV is not correct",
    /* 22 */ "ERROR: Could not set IV",
    /* 23 */ "ERROR: Could not get IV",
    /* 24 */ "ERROR: IV was not set",
    /* 25 */ "ERROR: feedback length is not correct",
    /* 26 */ "ERROR: CFB mode is only useable for bl cis",
    /* 27 */ "ERROR: Digest transformation was not performed",
    /* 28 */ "ERROR: Block ci transformation was not performed",
    /* 29 */ "ERROR: Stream ci transformation was not performed",
    /* 30 */ "ERROR: There is not any reged alorithm in the crlibrary",
    /* 31 */ "ERROR: The requested alorithm was not authticated by cr library",
    /* 32 */ "ERROR: There is an error in the alorithm functions",
    /* 33 */ "ERROR: The pointer to keystore is NULL",
    /* 34 */ "ERROR: The size of keystore is not true",
    /* 35 */ "ERROR: The lfsr seed is not true",
    /* 36 */ "ERROR: Compression stream could not inited - maybe sets bad parameters",
    /* 37 */ "ERROR:  Compression transformation was not performed",
    /* 38 */ "ERROR:  Could not Add static algorithms",
};

}  // namespace

extern "C" {

// Each successful call allocates a new buffer with calloc and passes it to the caller, who owns it
// and has to free it. Changing the returned text does not affect the table.
int32_t CryptoInterpretError(int32_t code, char** text) {
    if (text == nullptr) {
        return CRYPTO_INVALID_PARAMETER;
    }
    auto* buffer = static_cast<char*>(std::calloc(CRYPTO_ERROR_TEXT_SIZE, 1));
    if (buffer == nullptr) {
        *text = nullptr;
        return CRYPTO_NO_MEMORY;
    }
    constexpr int32_t count = static_cast<int32_t>(sizeof(kTexts) / sizeof(kTexts[0]));
    // The table has 39 entries, so codes 0 to 38 have a slot. Any other code, such as -1 or 39,
    // still returns success, with a buffer of zeros that reads as an empty string.
    if (code >= 0 && code < count) {
        // At most CRYPTO_ERROR_TEXT_SIZE - 1 characters are copied. strncpy adds no terminator
        // when it cuts a text short, so the last zero byte from calloc ends the string.
        std::strncpy(buffer, kTexts[code], CRYPTO_ERROR_TEXT_SIZE - 1);
    }
    *text = buffer;
    return CRYPTO_SUCCESS;
}

}  // extern "C"
