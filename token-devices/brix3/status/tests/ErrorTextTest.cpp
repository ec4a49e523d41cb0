/*
 * Checks GetErrorText against a list of codes covering the three families, exact rows and the
 * fallback.
 */
#include "status/Brix3ErrorText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Brix3ErrorText, FamiliesAndRowOrder)
{
    // 0x63C2 and 0x6300 expect the same text but reach it by different rows, 3 and 5. 4157 is a
    // defined library code without a row, so it expects the fallback.
    const struct
    {
        unsigned code;
        const char* text;
    } cases[] = {
        {0x6C10, "OS_WRONG_LE:Wrong Le field; SW2 encodes the exact number of available data bytes"},
        {0x61FF, "OS_OK_MORE_INFO:SW2 encodes the number of data bytes still available"},
        {0x63C2, "OS_WARN_MEM_CHANGED:No information given"},
        {0x6300, "OS_WARN_MEM_CHANGED:No information given"},
        {0x6200, "OS_WARN_MEM_UNCHANGED:No information given"},
        {0x6982, "OS_SECURITY_NOT_SATISFIED:Security status not satisfied"},
        {0x9000, "RET_CODE_SUCCESS"},
        {0, "SUCCESS"},
        {0x1234, "UNKNOWN_ERROR_CODE"},
        {0xFFFF, "UNKNOWN_ERROR_CODE"},
        {4133, "ERROR NPACKNOTUSABLE"},
        {4146, "ERROR_INITIALIZATION_FAILED"},
        {4155, "ERROR_MODULE_ISNOT_OPEN"},
        {4157, "UNKNOWN_ERROR_CODE"},
    };
    for (const auto& c : cases) {
        // Wrapping one side in std::string compares characters instead of pointers, and the code
        // is printed in hex on failure.
        EXPECT_EQ(std::string(Brix3::GetErrorText(static_cast<Brix3::Status>(c.code))), c.text) << std::hex << c.code;
    }
}

} // namespace
