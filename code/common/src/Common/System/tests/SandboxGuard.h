/*
 * Lets a test skip itself unless QUILOX_SANDBOX is set to exactly 1.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// Tests that write fixed paths or change the network run only inside the sandbox.
inline bool insideSandbox()
{
    const char* flag = std::getenv("QUILOX_SANDBOX");
    return flag != nullptr && std::strcmp(flag, "1") == 0;
}

// GTEST_SKIP returns only from the function it is expanded in, so use this directly in a test body
// or SetUp, before anything is changed.
#define REQUIRE_SANDBOX()                                                                        \
    do                                                                                           \
    {                                                                                            \
        if (!insideSandbox())                                                                    \
            GTEST_SKIP() << "runs only inside the test sandbox (QUILOX_SANDBOX=1)";              \
    } while (0)
