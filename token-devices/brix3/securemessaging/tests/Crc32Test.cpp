#include "securemessaging/Crc32.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Brix3Crc32, JamCrcCheckValueAndEmptyInput)
{
    const char* check = "123456789";
    EXPECT_EQ(Brix3::crc32Register(reinterpret_cast<const unsigned char*>(check), std::strlen(check)), 0x340BC6D9u);
    EXPECT_EQ(Brix3::crc32Register(nullptr, 0), 0xFFFFFFFFu);
    // The standard CRC-32 of the same text is the inverted register.
    const unsigned char zero[1] = {0};
    EXPECT_EQ(~Brix3::crc32Register(zero, 1), 0xD202EF8Du);
}

} // namespace
