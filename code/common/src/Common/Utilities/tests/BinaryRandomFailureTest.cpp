/*
 * Checks how Binary behaves when its random source fails. The wrapped RAND_bytes counts draws and,
 * while randomFails is set, queues errors and returns 0; failing() switches that on around one
 * action and hands back the exception. The tests then look at the error reported and at the
 * content left behind.
 */
#include "Utilities/Binary.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include <atomic>
#include <string>

using Utilities::Binary;

// Linked with --wrap=RAND_bytes: the byte strings' draws come here, and the test can make them
// fail the way OpenSSL does, with an error on its queue.
namespace {
std::atomic<bool> randomFails{false};
std::atomic<int> draws{0};
}

extern "C" int __real_RAND_bytes(unsigned char* buffer, int count);
extern "C" int __wrap_RAND_bytes(unsigned char* buffer, int count)
{
    ++draws;
    if (randomFails.load()) {
        // Two errors are queued so that the test can tell the first, which must be reported, from
        // the last.
        ERR_raise(ERR_LIB_RAND, RAND_R_ERROR_RETRIEVING_ENTROPY);
        ERR_raise(ERR_LIB_RAND, RAND_R_GENERATE_ERROR);
        return 0;
    }
    return __real_RAND_bytes(buffer, count);
}

namespace {

class BinaryRandomFailure : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The error queue belongs to the thread, so leftovers of earlier calls would be taken for
        // this test's errors.
        ERR_clear_error();
        draws = 0;
    }
    void TearDown() override { randomFails = false; }

    // Runs the action with a failing generator; returns the exception it must raise.
    template <typename Action>
    Poco::Exception failing(Action action)
    {
        randomFails = true;
        try {
            action();
        } catch (const Poco::Exception& e) {
            // Switched off before returning, so the caller's later draws work again.
            randomFails = false;
            return e;
        }
        randomFails = false;
        ADD_FAILURE() << "no exception";
        return Poco::Exception("none");
    }
};

TEST_F(BinaryRandomFailure, RaisesOpenSslsFirstErrorWithItsText)
{
    const Poco::Exception e = failing([] { Binary random(16u); });
    EXPECT_EQ(draws.load(), 1);
    // Both queued errors must be gone, not just the reported one.
    EXPECT_EQ(ERR_peek_error(), 0u) << "no stale error is left for the thread's next OpenSSL call";
    const unsigned long expected = ERR_PACK(ERR_LIB_RAND, 0, RAND_R_ERROR_RETRIEVING_ENTROPY);
    EXPECT_EQ(static_cast<unsigned long>(e.code()), expected);
    char text[256] = {0};
    ERR_error_string_n(expected, text, sizeof text);
    EXPECT_EQ(e.message(), text);
    EXPECT_NE(e.message().find("error retrieving entropy"), std::string::npos) << e.message();
}

TEST_F(BinaryRandomFailure, ContentSurvivesAFailedDraw)
{
    // Eight hex digits give four bytes, so growing to 8 draws four new ones, while the refills
    // replace everything.
    const Binary original(std::string("00112233"));
    struct Case {
        const char* label;
        unsigned int size;
        bool keep;
    };
    const Case cases[] = {
        {"grow keeping", 8, true},
        {"refill same length", 4, false},
        {"refill new length", 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Binary b = original;
        failing([&] { b.resize(c.size, c.keep); });
        // Holds only if the new bytes are drawn before the old content is given up.
        EXPECT_EQ(b, original);
    }
    // The generator recovers: the next draw works.
    Binary b = original;
    b.resize(8, true);
    EXPECT_EQ(b.left(4), original);
    EXPECT_EQ(b.length(), 8u);
}

} // namespace
