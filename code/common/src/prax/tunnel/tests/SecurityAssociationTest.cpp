/*
 * Checks the set-up of associations, the numbering of sent datagrams and the lookup of algorithm
 * names. An Association opens its handles in the constructor and closes them at the end of its
 * scope, so a test looks at its status to learn whether the set-up worked. The sequence tests need
 * no handles and use a bare zeroed S_BSAD.
 */
#include "tunnel/SecurityAssociation.h"
#include "tunnel/TunnelCodec.h"
#include "tunnel/tests/OpenSslTunnel.h"
#include "tunnel/tests/PraxTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace praxtest;

namespace {

TEST(InitSadTest, StatusesOfTheSetUp) {
    const SuiteKeys keys = makeKeys("aes", "sha1", 3);
    struct Row {
        const char* cipher;
        const char* hash;
        int32_t status;
    };
    // A null or empty cipher name means no cipher and succeeds, while a hash is required. A name
    // that is unknown, for either of them, fails later with a different status from a missing
    // hash.
    const Row rows[] = {
        {"aes", "sha1", CRYPTO_SUCCESS},
        {nullptr, "sha256", CRYPTO_SUCCESS},
        {"", "md5", CRYPTO_SUCCESS},
        {"aes", nullptr, CRYPTO_INVALID_PARAMETER},
        {"aes", "", CRYPTO_INVALID_PARAMETER},
        {"aes", "sha7", CRYPTO_CANNOT_CREATE_HANDLE},
        {"blowfish", "sha1", CRYPTO_CANNOT_CREATE_HANDLE},
    };
    for (const auto& row : rows) {
        Association sa(false, row.cipher, keys.cipherKey, row.hash, keys.hashKey, 2);
        EXPECT_EQ(sa.status, row.status) << (row.cipher ? row.cipher : "-") << "/" << (row.hash ? row.hash : "-");
        // Even a failed set-up has to leave both arrays allocated.
        ASSERT_NE(sa.sa.hashHandles, nullptr);
        ASSERT_NE(sa.sa.cipherHandles, nullptr);
    }
}

TEST(InitSadTest, SizesAndPerWorkerHandles) {
    const SuiteKeys keys = makeKeys("aes256", "sha256", 3);
    struct Row {
        const char* cipher;
        const char* hash;
        uint32_t block;
        uint32_t icv;
    };
    const Row rows[] = {{"aes", "md5", 16, 16}, {"aes256", "sha1", 16, 20}, {"zelk2fast", "sha256", 16, 32},
                        {"des", "sha1", 8, 20}};
    for (const auto& row : rows) {
        Association sa(true, row.cipher, keys.cipherKey, row.hash, keys.hashKey, 4);
        ASSERT_EQ(sa.status, CRYPTO_SUCCESS) << row.cipher;
        EXPECT_EQ(sa.sa.blockSize, row.block);
        EXPECT_EQ(sa.sa.icvLength, row.icv);
        // Four workers with one cipher and one hash handle each make eight pointers. A set of size
        // eight shows that no handle is shared, and the count of null that none is missing.
        std::set<CryptoState*> handles;
        for (uint32_t i = 0; i < 4; ++i) {
            handles.insert(sa.sa.cipherHandles[i]);
            handles.insert(sa.sa.hashHandles[i]);
        }
        EXPECT_EQ(handles.size(), 8u);
        EXPECT_EQ(handles.count(nullptr), 0u);
    }
}

TEST(InitSadTest, WorkersRunInParallelOnTheirOwnHandles) {
    const SuiteKeys keys = makeKeys("aes", "sha1", 5);
    constexpr uint32_t kWorkers = 4;
    Association send(false, "aes", keys.cipherKey, "sha1", keys.hashKey, kWorkers);
    Association receive(true, "aes", keys.cipherKey, "sha1", keys.hashKey, kWorkers);
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread writes its own element and the vector never
    // reallocates under them.
    std::vector<int> failures(kWorkers, 0);
    for (uint32_t w = 0; w < kWorkers; ++w) {
        threads.emplace_back([&, w] {
            const Bytes inner = makeIpPacket(300 + w, 17, w);
            uint8_t tunnel[2000];
            uint8_t back[1514];
            for (uint32_t i = 0; i < 200; ++i) {
                // The sequence is set on a private copy, because the threads share send.sa. The
                // index w goes to both calls as the worker number.
                S_BSAD copy = send.sa;
                copy.sequence = i;
                std::size_t n = 0;
                std::size_t m = 0;
                if (EncapsulatePRAXPacket(&copy, inner.data(), inner.size(), tunnel, sizeof tunnel, &n, w, 0, false) != OK ||
                    DecapsulatePRAXPacket(&receive.sa, tunnel, n, back, sizeof back, &m, w) != OK ||
                    Bytes(back, back + m) != inner) {
                    ++failures[w];
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, std::vector<int>(kWorkers, 0));
}

TEST(SequenceTest, StopsAtTheLastNumber) {
    S_BSAD sa{};
    sa.spi = 42;
    uint32_t next = 0;
    ASSERT_EQ(IncrementSendSequence(&sa, &next), OK);
    EXPECT_EQ(next, 1u);
    // One below the maximum, so the next call still succeeds and hands out 0xFFFFFFFF. The calls
    // after it must fail without wrapping to 0, or numbers would repeat under the same keys.
    sa.sequence = 0xFFFFFFFE;
    ASSERT_EQ(IncrementSendSequence(&sa, &next), OK);
    EXPECT_EQ(next, 0xFFFFFFFFu);
    // A marker value: it must survive the failed calls, which shows that the output is left alone
    // on exhaustion.
    next = 7;
    EXPECT_EQ(IncrementSendSequence(&sa, &next), PRAX_SEQUENCE_EXHAUSTED);
    EXPECT_EQ(IncrementSendSequence(&sa, &next), PRAX_SEQUENCE_EXHAUSTED);
    EXPECT_EQ(next, 7u);
    EXPECT_EQ(sa.sequence, 0xFFFFFFFFu);
}

TEST(SequenceTest, ConcurrentSendersGetDistinctNumbers) {
    S_BSAD sa{};
    constexpr int kThreads = 4;
    constexpr int kEach = 5000;
    std::vector<std::vector<uint32_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                uint32_t n = 0;
                IncrementSendSequence(&sa, &n);
                // Each thread appends to its own vector, so the association is the only thing they
                // contend for.
                seen[t].push_back(n);
            }
        });
    }
    for (auto& t : threads) t.join();
    std::set<uint32_t> all;
    for (const auto& s : seen) all.insert(s.begin(), s.end());
    // 4 * 5000 = 20000 distinct values show that no number was given twice, and 20000 as the
    // largest shows that none was skipped past the count.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(*all.rbegin(), static_cast<uint32_t>(kThreads * kEach));
}

TEST(AlgorithmNamesTest, IdsAndNames) {
    char buffer[CRYPTO_ALG_NAME_SIZE];
    EXPECT_STREQ(GetEncAlgName(CRYPTO_ID_ZELK2FAST, buffer), "zelk2fast");
    EXPECT_STREQ(GetHashAlgName(CRYPTO_ID_SHA256, buffer), "sha256");
    // An unknown id gives null, whereas an unknown name gives code 0.
    EXPECT_EQ(GetEncAlgName(0x7777, buffer), nullptr);
    EXPECT_EQ(GetHashAlgCode("sha1"), CRYPTO_ID_SHA1);
    EXPECT_EQ(GetHashAlgCode("nothing"), 0u);
}

}  // namespace
