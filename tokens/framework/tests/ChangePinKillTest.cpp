// changePIN killed at random points, and at each of its calls that change files, must always
// leave a file that one of the two PINs opens with every key slot and all user memory intact.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <random>

#include <gtest/gtest.h>

#include "TokenExceptions.h"
#include "VirtualTokenFiles.h"

using TokenLib::Token;
using TokenLib::VirtualToken;
namespace Layout = TokenLib::VirtualTokenLayout;

// Linked with --wrap for the calls that change files. A child given a kill point counts the
// points of its run, each such call being one (a write two: before it, and after half of its
// bytes), and kills itself at the one given, as a kill from outside at that moment would.
namespace {
int killPoint = -1;
int pointsPassed = 0;

// Counts one point of the run; dies there when it is the kill point.
void point()
{
    if (killPoint >= 0 && pointsPassed++ == killPoint) {
        ::raise(SIGKILL);
        ::_exit(99);
    }
}

// The two points of a write: before it, and after half of its bytes.
template <typename Write>
ssize_t pointsOfWrite(size_t size, Write write)
{
    point();
    if (killPoint == pointsPassed) // the next point: half of the bytes are in
        (void)write(size / 2);
    point();
    return write(size);
}
} // namespace

extern "C" {
ssize_t __real_write(int fd, const void* data, size_t size);
ssize_t __real_pwrite(int fd, const void* data, size_t size, off_t offset);
ssize_t __real_pwrite64(int fd, const void* data, size_t size, off_t offset);
int __real_rename(const char* from, const char* to);
int __real_fsync(int fd);
int __real_ftruncate(int fd, off_t length);
int __real_ftruncate64(int fd, off_t length);
int __real_unlink(const char* path);

ssize_t __wrap_write(int fd, const void* data, size_t size)
{
    return pointsOfWrite(size, [&](size_t part) { return __real_write(fd, data, part); });
}
ssize_t __wrap_pwrite(int fd, const void* data, size_t size, off_t offset)
{
    return pointsOfWrite(size, [&](size_t part) { return __real_pwrite(fd, data, part, offset); });
}
// With 64-bit file offsets the headers name these two.
ssize_t __wrap_pwrite64(int fd, const void* data, size_t size, off_t offset)
{
    return pointsOfWrite(size, [&](size_t part) { return __real_pwrite64(fd, data, part, offset); });
}
int __wrap_ftruncate64(int fd, off_t length)
{
    point();
    return __real_ftruncate64(fd, length);
}
int __wrap_rename(const char* from, const char* to)
{
    point();
    return __real_rename(from, to);
}
int __wrap_fsync(int fd)
{
    point();
    return __real_fsync(fd);
}
int __wrap_ftruncate(int fd, off_t length)
{
    point();
    return __real_ftruncate(fd, length);
}
int __wrap_unlink(const char* path)
{
    point();
    return __real_unlink(path);
}
}

namespace {

const Utilities::Binary noKey;

std::vector<unsigned char> secrets(VirtualToken& token)
{
    std::vector<unsigned char> all;
    for (unsigned i = 0; i < Layout::keySlotCount; ++i) {
        unsigned char zero[16] = {}, out[16];
        std::uint16_t length = 16;
        token.encrypt(Crypto::CipherEngine::Aes256Ecb, Token::KeyType{}, static_cast<std::uint8_t>(i),
                      Utilities::Binary(16, 0), zero, 16, out, length);
        all.insert(all.end(), out, out + 16);
    }
    std::vector<unsigned char> user(Layout::userSize);
    token.readMemory(Token::UserMemory, 0, user.data(), static_cast<std::uint16_t>(user.size()), noKey);
    all.insert(all.end(), user.begin(), user.end());
    return all;
}

// Opens with whichever PIN works; empty when neither does.
std::wstring workingPin(const std::string& path, const std::wstring& a, const std::wstring& b,
                        std::vector<unsigned char>& content)
{
    for (const std::wstring& pin : {a, b}) {
        VirtualToken token(TestFiles::wide(path));
        token.open(Token::Plain, Token::User, noKey, Crypto::CipherEngine::Null);
        try {
            token.login(Token::User, pin);
        } catch (const TokenLib::TokenException&) {
            continue;
        }
        content = secrets(token);
        return pin;
    }
    return L"";
}

// Creates the token with the PIN "first"; its key slots and user memory.
std::vector<unsigned char> createToken(const std::string& path)
{
    VirtualToken::create(TestFiles::wide(path), TestFiles::serial(), L"first");
    VirtualToken token(TestFiles::wide(path));
    token.open(Token::Plain, Token::User, noKey, Crypto::CipherEngine::Null);
    token.login(Token::User, L"first");
    return secrets(token);
}

// A child that changes the PIN, killing itself at the kill point given (none: -1); its id.
pid_t changeInChild(const std::string& path, const std::wstring& current, const std::wstring& next, int point)
{
    const pid_t child = ::fork();
    if (child == 0) {
        killPoint = point;
        try {
            VirtualToken(TestFiles::wide(path)).changePIN(Token::User, current, next);
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    return child;
}

TEST(ChangePinKill, EveryKillLeavesOneWorkingPin)
{
    ScratchDirectory dir;
    const std::string path = dir.file("t.usf");
    const std::vector<unsigned char> expected = createToken(path);

    // One uninterrupted run tells how long a change takes.
    const auto start = std::chrono::steady_clock::now();
    VirtualToken(TestFiles::wide(path)).changePIN(Token::User, L"first", L"second");
    const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::wstring current = L"second";

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long> delay(0, static_cast<long>(duration.count() * 11 / 10));
    int completed = 0, interrupted = 0;
    for (int round = 0; round < 12; ++round) {
        const std::wstring next = current == L"first" ? L"second" : L"first";
        const pid_t child = changeInChild(path, current, next, -1);
        ASSERT_GE(child, 0);
        ::usleep(static_cast<useconds_t>(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0);
            ++completed;
        } else {
            ++interrupted;
        }
        std::vector<unsigned char> content;
        const std::wstring pin = workingPin(path, current, next, content);
        ASSERT_FALSE(pin.empty()) << "round " << round << ": neither PIN opens the file";
        ASSERT_EQ(content, expected) << "round " << round;
        current = pin;
    }
    std::cout << completed << " changes completed, " << interrupted << " killed midway\n";
}

TEST(ChangePinKill, AKillAtEachFileChangeLeavesOneWorkingPin)
{
    ScratchDirectory dir;
    const std::string path = dir.file("t.usf");
    const std::vector<unsigned char> expected = createToken(path);
    std::wstring current = L"first";
    std::vector<std::wstring> opened;
    // Point after point until a change runs to its end before reaching its point.
    for (int point = 0;; ++point) {
        SCOPED_TRACE("kill point " + std::to_string(point));
        ASSERT_LT(point, 200) << "a change that never ends";
        const std::wstring next = current == L"first" ? L"second" : L"first";
        const pid_t child = changeInChild(path, current, next, point);
        ASSERT_GE(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        std::vector<unsigned char> content;
        const std::wstring pin = workingPin(path, current, next, content);
        ASSERT_FALSE(pin.empty()) << "neither PIN opens the file";
        ASSERT_EQ(content, expected);
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(pin, next) << "a change run to its end";
            std::cout << "killed at each of " << point << " points\n";
            break;
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        opened.push_back(pin);
        current = pin;
    }
    // Killed early the old PIN opens the file, killed late the new one.
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.front(), L"first");
}

} // namespace
