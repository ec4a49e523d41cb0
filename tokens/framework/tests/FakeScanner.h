#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "DeviceScanner.h"
#include "Token.h"

// A token that only remembers what it was given.
class FakeToken : public TokenLib::Token
{
public:
    explicit FakeToken(Type type, std::wstring path) : mType(type), mPath(std::move(path)) {}
    ~FakeToken() override { ++destroyed(); }

    static std::atomic<int>& destroyed()
    {
        static std::atomic<int> count{0};
        return count;
    }

    Type type() const override { return mType; }
    std::wstring path() const override { return mPath; }
    void changePIN(UserType, const std::wstring&, const std::wstring&) override {}
    void changePUK(UserType, const std::wstring&, const std::wstring&) override {}
    void setPIN(UserType, const std::wstring&, const std::wstring&) override {}
    void open(Channel, UserType, const Utilities::Binary&, Cipher) override
    {
        if (failOpen)
            throw std::runtime_error("device does not answer");
    }
    void close() override {}
    void login(UserType, const std::wstring&) override {}
    void logout() override {}
    void readMemory(MemoryType, std::uint16_t, unsigned char*, std::uint16_t, const Utilities::Binary&) override {}
    void writeMemory(MemoryType, std::uint16_t, const unsigned char*, std::uint16_t,
                     const Utilities::Binary&) override
    {
    }
    void setKey(Access, std::uint8_t, const Utilities::Binary&, Cipher) override {}
    void wipeKey(Access, std::uint8_t) override {}
    void encrypt(Cipher, KeyType, std::uint8_t, const Utilities::Binary&, const unsigned char*, std::uint16_t,
                 unsigned char*, std::uint16_t&) override
    {
    }
    void decrypt(Cipher, KeyType, std::uint8_t, const Utilities::Binary&, const unsigned char*, std::uint16_t,
                 unsigned char*, std::uint16_t&) override
    {
    }
    void setAutoLogin(const std::wstring&, const Utilities::Binary&) override {}
    void resetAutoLogin() override {}
    bool isAutoLogin() override { return false; }
    void autoLogin(const Utilities::Binary&) override {}
    void initName() override { mName = L"fake " + mPath; }

    unsigned position = 0;
    bool failOpen = false;

private:
    Type mType;
    std::wstring mPath;
};

// A device kind whose devices the test plugs in and out.
class FakeScanner : public TokenLib::DeviceScanner
{
public:
    struct State
    {
        std::mutex mutex;
        std::vector<std::wstring> present;
        bool failList = false;
        int lists = 0;
        // Runs once at the start of the next list(), as a device that comes between count and list.
        std::function<void(std::vector<std::wstring>&)> beforeList;
        std::condition_variable listed;

        // Waits until list() has run n more times than when asked.
        bool waitForLists(int more)
        {
            std::unique_lock<std::mutex> lock(mutex);
            const int target = lists + more;
            return listed.wait_for(lock, std::chrono::seconds(10), [&] { return lists >= target; });
        }
    };

    FakeScanner(TokenLib::Token::Type kind, std::shared_ptr<State> state) : mKind(kind), mState(std::move(state)) {}

    TokenLib::Token::Type kind() const override { return mKind; }
    unsigned count() override
    {
        std::lock_guard<std::mutex> lock(mState->mutex);
        return static_cast<unsigned>(mState->present.size());
    }
    std::vector<Found> list(std::optional<unsigned>) override
    {
        std::lock_guard<std::mutex> lock(mState->mutex);
        if (auto hook = std::exchange(mState->beforeList, nullptr))
            hook(mState->present);
        ++mState->lists;
        mState->listed.notify_all();
        if (mState->failList)
            throw std::runtime_error("module broken");
        std::vector<Found> found;
        for (unsigned i = 0; i < mState->present.size(); ++i)
            found.push_back({mState->present[i], i});
        return found;
    }
    std::unique_ptr<TokenLib::Token> make(const Found& found) override
    {
        auto token = std::make_unique<FakeToken>(mKind, std::to_wstring(found.position));
        token->position = found.position;
        return token;
    }
    void reposition(TokenLib::Token& token, const Found& found) override
    {
        static_cast<FakeToken&>(token).position = found.position;
    }

private:
    TokenLib::Token::Type mKind;
    std::shared_ptr<State> mState;
};
