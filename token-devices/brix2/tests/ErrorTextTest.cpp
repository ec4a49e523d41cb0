#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Brix2TokenText.h"
#include "brix2_hid_protocol.h"

namespace {

TEST(ErrorTextTest, Table)
{
    struct Row
    {
        int code;
        const char* text;
    };
    const Row rows[] = {{256, "Invalid code."},
                        {257, "Modules is burnt!"},
                        {258, "Brix open failed!"},
                        {259, "Brix not ready"},
                        {260, "Bad command"},
                        {261, "Invalid access"},
                        {262, "This feature is not supported"},
                        {263, "Login failed"},
                        {264, "Unknown error code!"},
                        {100000, "Unknown error code!"},
                        {ETIMEDOUT, std::strerror(ETIMEDOUT)}};
    for (const Row& row : rows) {
        char buffer[64];
        EXPECT_STREQ(row.text, k2_GetErrorText(row.code, buffer, sizeof buffer)) << row.code;
    }
}

TEST(ErrorTextTest, CopiesAtMostSize)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    k2_GetErrorText(262, buffer, 4);
    EXPECT_EQ("This", std::string(buffer, 4));
    EXPECT_EQ('x', buffer[4]);
}

TEST(ErrorTextTest, TokenTextForWrongPin)
{
    EXPECT_STREQ("The PIN is incorrect.", Brix2::tokenErrorMessage(263));
    EXPECT_STREQ("The PIN is incorrect.", Brix2::tokenErrorMessage(1326));
    EXPECT_STREQ("A token error occurred.", Brix2::tokenErrorMessage(261));
}

} // namespace
