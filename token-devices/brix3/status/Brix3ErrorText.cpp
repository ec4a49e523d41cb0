/*
 * Turns a status into a fixed text by way of one table. GetErrorText first tests three families of
 * card words whose low bits carry a number, and answers them from rows 1 to 3. Other codes are
 * searched for from row 4 on, and row 0 supplies the text when nothing matches. The row positions
 * are therefore part of the logic, not just the row contents.
 */
#include "status/Brix3ErrorText.h"

#include <cstddef>

namespace Brix3 {

namespace {

// Pairs one status with its text. Rows 0 to 3 are reached by index, so their code field is never
// compared.
struct ErrorRow
{
    // Compared for equality with the whole status: 0x6A82 has a row, whereas 0x6A10 has none and
    // ends up as unknown.
    Status code;
    // Some texts have the form name, colon, explanation, and others are a bare name, so code that
    // splits them must cope with a missing colon.
    const char* text;
};

// Row order matters: the lookup takes the first match from row 4 on.
constexpr ErrorRow kErrorText[] = {
    {0xFFFF, "UNKNOWN_ERROR_CODE"},
    {0x6C00, "OS_WRONG_LE:Wrong Le field; SW2 encodes the exact number of available data bytes"},
    {0x6100, "OS_OK_MORE_INFO:SW2 encodes the number of data bytes still available"},
    {0x6300, "OS_WARN_MEM_CHANGED:No information given"},
    {0x6200, "OS_WARN_MEM_UNCHANGED:No information given"},
    {0x6300, "OS_WARN_MEM_CHANGED:No information given"},
    {0x6400, "OS_ERR_MEM_UNCHANGED:Execution error"},
    {0x6500, "OS_ERR_MEM_CHANGED:No information given"},
    {0x6900, "OS_COMMAND_NOT_ALLOWED:No information given"},
    {0x6A00, "OS_WRONG_P1_P2_A:No information given"},
    {0x6B00, "OS_WRONG_P1_P2_B:Wrong parameters P1-P2"},
    {0x6D00, "OS_INS_NOT_SUPPORTED:Instruction code not supported or invalid"},
    {0x6E00, "OS_CLA_NOT_SUPPORTED:Class not supported"},
    {0x6700, "OS_WRONG_LENGTH:no further indication"},
    {0x6F00, "OS_NO_PRECISE_DIAGNOSIS:No precise diagnosis"},
    {0x6A80, "OS_WRONG_PARAMETER_IN_DATA:Incorrect parameters in the command data field"},
    {0x6A81, "OS_FUNCTION_NOT_SUPPORTED:Function not supported"},
    {0x6A82, "OS_FILE_NOT_FOUND:File or application not found"},
    {0x6A83, "OS_RECORD_NOT_FOUND:Record not found"},
    {0x6A84, "OS_NOT_ENOUGH_MEMORY:Not enough memory space in the file"},
    {0x6A86, "OS_INCORRECT_P1_P2:Incorrect parameters P1-P2"},
    {0x6A87, "OS_INCONSISTENT_LC:Nc inconsistent with parameters P1-P2"},
    {0x6A88, "OS_REF_DATA_NOT_FOUND:Referenced data or reference data not found (exact meaning depending on the command)"},
    {0x6A89, "OS_FILE_EXISTS:File already exists"},
    {0x6A8A, "OS_NAME_EXISTS:DF name already exists"},
    {0x6964, "OS_REF_DATA_INVALID"},
    {0x6981, "OS_FILE_IS_INCOMPATIBLE:Command incompatible with file structure"},
    {0x6982, "OS_SECURITY_NOT_SATISFIED:Security status not satisfied"},
    {0x6983, "OS_AUTH_METHOD_BLOCKED:Authentication method blocked"},
    {0x6984, "OS_REF_DATA_NOT SABLE:Reference data not usable"},
    {0x6985, "OS_CONDITION_NOT_SATISFIED:Conditions of use not satisfied"},
    {0x6986, "OS_NO_CURRENT_EF:Command not allowed (no current EF)"},
    {0x6282, "OS_EOF_REACHED:End of file or record reached before reading Ne bytes"},
    {0x6283, "OS_FILE_IS_DEACTIVATED:Selected file deactivated"},
    {0x6284, "OS_WRONG_FCP_FORMAT:File control information not formatted"},
    {0x6285, "OS_FILE_IS_TERMINATED:Selected file in termination state"},
    {0x6381, "OS_MEMORY_FAILURE:File filled up by the last write"},
    {0x6F01, "OS_FILE_SYSTEM_CORRUPTED"},
    {0x1000, "ERROR_INPUT_LENGTH"},
    {0x1001, "ERROR_INPUT_VALUE"},
    {0x1002, "ERROR_IS_ADDMINLESS"},
    {0x1003, "ERROR NKNOWN"},
    {0x1004, "ERROR_MANAGE_CHANNEL_FAIL"},
    {0x1005, "ERROR_DEVICECONTEXT_NULL"},
    {0x1006, "ERROR_MODULEINDEX_WRONG"},
    {0x1007, "ERROR_MODULE_NOT_EXIST"},
    {0x1008, "ERROR_DEVICE_IS_CLOSE"},
    {0x1009, "ERROR_DEVICECONTEXT_INVALID"},
    {0x100B, "ERROR_LIBRARY_NOT_READY"},
    {0x100C, "ERROR_TOO_MANY_DEVICES"},
    {0x100D, "ERROR_CATASTROPHIC_FAILURE"},
    {0x100E, "ERROR_TOO_MANY_CONTEXTS"},
    {0x100F, "ERROR_TRANSMIT_FAILED"},
    {0x1010, "ERROR_OPEN_DEVICE_FAILED"},
    {0x1011, "ERROR_WRONG_INPUT_BUFFER_LENGTH"},
    {0x1012, "ERROR_MODULE_NOT_INITIALIZE"},
    {0x1013, "ERROR_ILLEGAL_ACCESS"},
    {0x1014, "ERROR_WRONG_KEY_LENGTH"},
    {0x1015, "ERROR_PADDING_FAI_U("},
    {0x1016, "ERROR_CERTIFICATE_EXTENSION_NOTSUPPORTED"},
    {0x1017, "ERROR_CERTIFICATE_PARSE_FAIL"},
    {0x1018, "ERROR_KEYPAIR_ELEMENTS_INCOMPLETE"},
    {0x1019, "ERROR_ZELK2_FAIL"},
    {0x101A, "ERROR_ASYMMETRIC_ODD_REFRENCE_IS_WRONG"},
    {0x101B, "ERROR_CERTIFICATE_ODD_REFRENCE_IS_WRONG"},
    {0x101C, "ERROR_WRONG_REFRENCE"},
    {0x101D, "ERROR_INTERNALAUTHENTICATION_FAIL"},
    {0x101E, "ERROR_FUNCTIONSPARAMETR_IS_WRONG"},
    {0x101F, "ERROR_MODULE_NOT_RESPONSE"},
    {0x1020, "ERROR_WRONG_IV_LENGTH"},
    {0x1021, "ERROR_CLOSEDEVICE_FAIL"},
    {0x1022, "ERROR_STOPSECUREMESSAGING_FAIL"},
    {0x1023, "ERROR_ILLEGAL_FILESIZE"},
    {0x1024, "ERROR_STORECERTIFICATE_FAIL"},
    {0x1025, "ERROR NPACKNOTUSABLE"},
    {0x1026, "ERROR_LC_IS_TOOBIG"},
    {0x1027, "ERROR_REQUESTED_OFFSET_IS_TOOBIG"},
    {0x1028, "ERROR_MUTUAL_AUTHENTICATE_FAILED"},
    {0x1029, "ERROR_SM_IS_STOPPED"},
    {0x102A, "ERROR_TLVTAG_ALGID"},
    {0x102B, "ERROR_TLVTAG_KEYLEN"},
    {0x102C, "ERROR_TLVTAG_PUBEXP"},
    {0x102D, "ERROR_TLVTAG_MODULUS"},
    {0x102E, "ERROR_TLVTAG_PRIVKEY"},
    {0x102F, "ERROR_TLVTAG_PQ"},
    {0x1030, "ERROR_SHAREDFILE_NOTEXIST"},
    {0x1031, "ERROR_INVALID_CASE"},
    {0x1032, "ERROR_INITIALIZATION_FAILED"},
    {0x1033, "ERROR_INITIALIZATION_FAILED"},
    {0x1034, "ERROR_INITIALIZATION_FAILED"},
    {0x1035, "ERROR_INITIALIZATION_FAILED"},
    {0x1036, "ERROR_INITIALIZATION_FAILED"},
    {0x1037, "ERROR_INITIALIZATION_FAILED"},
    {0x1038, "ERROR_RELEASESEMAPHORE_FAILED"},
    {0x1039, "ERROR_TRANSMITSEMAPHORE_NOTEXIST"},
    {0x103A, "ERROR_TOKENSEMAPHORE_NOTEXIST"},
    {0x103B, "ERROR_MODULE_ISNOT_OPEN"},
    {0x103C, "ERROR_INVALID_ASYMMETRIC_KEY"},
    {0x0000, "SUCCESS"},
    {0x9000, "RET_CODE_SUCCESS"},
};

constexpr std::size_t kRows = sizeof(kErrorText) / sizeof(kErrorText[0]);
// Stops the build when a row is added or removed without a look at the fixed indexes. It cannot
// notice two rows changing places, so the first four must be kept in position by hand.
static_assert(kRows == 100, "the table has 100 rows");

} // namespace

// The result is never null and points to a string literal, so it stays valid for the life of the
// program and must not be freed.
const char* GetErrorText(Status code)
{
    // The low byte is a count and can have any value, so the high byte alone decides: 0x6C10
    // shifted right by 8 is 0x6C. A search for the exact code would find just 0x6C00.
    if ((code >> 8) == 0x6C) {
        return kErrorText[1].text;
    }
    if ((code >> 8) == 0x61) {
        return kErrorText[2].text;
    }
    // Here the low four bits vary, so the mask keeps the upper twelve: 0x63C2 becomes 0x63C0 and
    // matches. 0x6381 becomes 0x6380, does not match, and gets its own row from the search.
    if ((code & 0xFFF0) == 0x63C0) {
        return kErrorText[3].text;
    }
    // Starting at 4 skips the fallback and the family rows. Plain 0x6300 is thus found in row 5,
    // which repeats the text of row 3, and removing that seeming duplicate would make 0x6300
    // unknown.
    for (std::size_t row = 4; row < kRows; ++row) {
        if (kErrorText[row].code == code) {
            return kErrorText[row].text;
        }
    }
    // 0xFFFF arrives here too, since the search does not look at row 0, and gets the same text as
    // any unlisted code.
    return kErrorText[0].text;
}

} // namespace Brix3
