// Memory the library gives back holds none of the secrets that went through it: the allocation
// functions of this program search every freed block while a test watches.
#include "LibraryFixture.h"
#include "transport/Brix3HID.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace {

constexpr std::size_t kSecretBytes = 16;

// Shared by the tests and the deallocation functions, which may run on any thread; hence the
// atomics. The secrets are plain bytes and may be changed only while on is false.
struct Watch
{
    std::atomic<bool> on{false};
    std::array<std::array<unsigned char, kSecretBytes>, 3> secrets{};
    std::array<std::atomic<int>, 3> found{};
};

// Built on first use, because operator delete can run before this file's globals are set up. Watch
// allocates nothing, so using it inside a deallocation does not recurse.
Watch& watch()
{
    static Watch instance;
    return instance;
}

void inspect(void* block)
{
    Watch& w = watch();
    if (block == nullptr || !w.on) {
        return;
    }
    const auto* bytes = static_cast<const unsigned char*>(block);
    // The usable size can exceed the size asked for, so the slack at the end of the block is
    // searched too.
    const std::size_t size = ::malloc_usable_size(block);
    for (std::size_t i = 0; i < w.secrets.size(); ++i) {
        // Only a whole secret in one run counts; a block under 16 bytes can never match.
        if (std::search(bytes, bytes + size, w.secrets[i].begin(), w.secrets[i].end()) != bytes + size) {
            ++w.found[i];
        }
    }
}

} // namespace

// Replaces the global operator for the whole program. The default array forms call these
// functions, so new[] and delete[] are covered as well.
void* operator new(std::size_t size)
{
    // malloc(0) may return null, which would be taken for exhausted memory.
    if (void* block = std::malloc(size != 0 ? size : 1)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    inspect(block);
    std::free(block);
}

// The sized form needs the same check, since the compiler may choose either; the size is ignored
// because inspect() measures the block itself.
void operator delete(void* block, std::size_t) noexcept
{
    inspect(block);
    std::free(block);
}

namespace {

using namespace Brix3;
using Brix3Test::LibraryFixture;

// Three secrets of 16 bytes that nothing else in the program holds.
std::array<unsigned char, kSecretBytes> secret(unsigned char tag)
{
    std::array<unsigned char, kSecretBytes> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Tag 0 starts A5, AE and tag 1 starts with 80. The largest sum, 2 * 37 + 15 * 11 = 239,
        // fits a byte, so no value repeats within a secret.
        bytes[i] = static_cast<unsigned char>(0xA5 ^ (tag * 37 + i * 11));
    }
    return bytes;
}

class Brix3Wipe : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        for (unsigned char i = 0; i < 3; ++i) {
            watch().secrets[i] = secret(i);
            // The watch outlives each test, so the counts of the previous one must be cleared.
            watch().found[i] = 0;
        }
    }
    void TearDown() override
    {
        // Switched off first, so that blocks freed by the base teardown are not searched.
        watch().on = false;
        LibraryFixture::TearDown();
    }
};

TEST_F(Brix3Wipe, TransportBuffersAreWipedAfterUse)
{
    PortPtr port;
    ASSERT_EQ(Brix3HID_OpenDeviceByName(*sys, sim.dir(), sim.node(0), port), 0);
    port->readTimeoutMs = 3000;
    // A VERIFY carrying secret 0 as its PIN, answered with secret 1 as data.
    std::array<unsigned char, 5 + kSecretBytes> verify = {0x00, 0x20, 0x00, 0x81, kSecretBytes};
    // The PIN follows the five header bytes, the last of which gives its length.
    std::copy(watch().secrets[0].begin(), watch().secrets[0].end(), verify.begin() + 5);
    sim.control({{"op", "mangle"},
                 {"values", {{"response", Brix3Test::hex(watch().secrets[1].data(), kSecretBytes) + "9000"}}}});
    std::array<unsigned char, 64> response{};
    std::size_t length = response.size();
    watch().on = true;
    // The watch covers this call alone. The result is kept and asserted later, because the
    // assertions may free memory of their own.
    const int sent = Brix3HID_SendAPDU(port.get(), verify.data(), verify.size(), response.data(), &length);
    watch().on = false;
    ASSERT_EQ(sent, 0);
    ASSERT_EQ(length, kSecretBytes + 2);
    EXPECT_EQ(watch().found[0], 0) << "the output reports kept the PIN";
    EXPECT_EQ(watch().found[1], 0) << "the input reports or the response stream kept the answer";
    OPENSSL_cleanse(verify.data(), verify.size());
    OPENSSL_cleanse(response.data(), response.size());
}

TEST_F(Brix3Wipe, LibraryOperationsLeaveNoSecretBehind)
{
    ASSERT_EQ(OpenDevice(0, 0, 0, nullptr, 0, 0, context, nullptr), 0);
    ASSERT_EQ(LogIn(1, "pin1", context), 0);
    // A key (secret 0), a plain text to encrypt with it (secret 1) and a PIN (secret 2).
    std::array<unsigned char, 32> key{};
    // The 32-byte key is secret 0 twice, so a leftover of either half is found.
    std::copy(watch().secrets[0].begin(), watch().secrets[0].end(), key.begin());
    std::copy(watch().secrets[0].begin(), watch().secrets[0].end(), key.begin() + kSecretBytes);
    std::array<char, kSecretBytes + 1> pin{};
    for (std::size_t i = 0; i < kSecretBytes; ++i) {
        // The PIN must be text, so secret 2 is mapped to letters and then replaced by them, to
        // search for what LogIn really receives. Its first byte 0xEF is 239, 239 % 26 is 5, giving
        // 'F'.
        pin[i] = static_cast<char>('A' + watch().secrets[2][i] % 26);
        watch().secrets[2][i] = static_cast<unsigned char>(pin[i]);
    }
    const unsigned char iv[16] = {};
    std::array<unsigned char, 32> cipher{};
    std::size_t length = cipher.size();
    watch().on = true;
    // The key goes in first because Encrypt uses it from slot 3.
    const Status stored = SetKey(1, 3, key.data(), key.size(), context);
    const Status encrypted = Encrypt(0, 0x44, 3, iv, sizeof iv, watch().secrets[1].data(), kSecretBytes,
                                     cipher.data(), &length, context);
    const Status login = LogIn(3, pin.data(), context);
    watch().on = false;
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(encrypted, 0);
    // Status 63Cx reports a failed check with x tries left, here two. The refused login must wipe
    // its PIN as well.
    EXPECT_EQ(login, 0x63C2) << "a wrong PIN";
    EXPECT_EQ(watch().found[0], 0) << "the key";
    EXPECT_EQ(watch().found[1], 0) << "the plain text";
    EXPECT_EQ(watch().found[2], 0) << "the PIN";
}

} // namespace
