// The Zelk2 forms agree with each other, invert, refuse bad keys and keep their layouts.
#include "Zelk2Forms.h"
#include "ZelkVectors.h"

#include "Zelk2Brix3.h"
#include "Zelk2Fast.h"
#include "ZelkAlg.h"
#include "ZelkPlugins.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using zelktest::Bytes;
using zelktest::randomBytes;
using zelktest::toHex;
using zelktest::Zelk2Forms;

// Pushes blocks through the Zelk2 implementations and compares the results, with the first entry
// of forms() as the reference. run() turns a block function into bytes in, bytes out, and
// allocates the 16-byte output itself. The earlier tests go through the form list. The later ones
// reach into the contexts, the entry points and the two cipher classes directly, to check stored
// round keys, return codes, buffer modes and what a refused call leaves behind. The random engines
// have fixed seeds, so a failure can be repeated.
Bytes run(const zelktest::BlockFunction& f, const Bytes& in) {
    Bytes out(16);
    f(in.data(), out.data());
    return out;
}

TEST(Zelk2Forms, AllFormsAgreeAndInvertOnRandomKeysAndBlocks) {
    std::mt19937 rng(2026);
    for (int trial = 0; trial < 300; ++trial) {
        const Bytes key = trial == 0 ? Bytes(32, 0) : randomBytes(rng, 32);
        Zelk2Forms forms(key);
        for (int b = 0; b < 4; ++b) {
            const Bytes plain = randomBytes(rng, 16);
            // One reference is enough: forms that all equal form 0 also equal each other.
            const Bytes expected = run(forms.forms()[0].encrypt, plain);
            for (const auto& form : forms.forms()) {
                ASSERT_EQ(toHex(run(form.encrypt, plain)), toHex(expected))
                    << form.name << " key " << toHex(key);
                // Decrypts the reference ciphertext rather than the form's own output, so a form
                // whose two directions agree only with each other still fails.
                ASSERT_EQ(toHex(run(form.decrypt, expected)), toHex(plain))
                    << form.name << " key " << toHex(key);
            }
        }
    }
}

TEST(Zelk2Forms, BlocksMayBeProcessedInPlace) {
    std::mt19937 rng(5);
    const Bytes key = randomBytes(rng, 32);
    Zelk2Forms forms(key);
    const Bytes plain = randomBytes(rng, 16);
    const Bytes expected = run(forms.forms()[0].encrypt, plain);
    for (const auto& form : forms.forms()) {
        Bytes buffer = plain;
        // Input and output are the same 16 bytes. A form that stores part of its result before it
        // has read the whole block would corrupt its own input here.
        form.encrypt(buffer.data(), buffer.data());
        EXPECT_EQ(toHex(buffer), toHex(expected)) << form.name;
        // Continues from the ciphertext just left in the buffer, so this check depends on the
        // encryption above having been right.
        form.decrypt(buffer.data(), buffer.data());
        EXPECT_EQ(toHex(buffer), toHex(plain)) << form.name;
    }
}

TEST(Zelk2Forms, RoundKeysAreTheSameInEveryLayout) {
    std::mt19937 rng(9);
    const Bytes key = randomBytes(rng, 32);
    Zelk2Forms forms(key);
    // The two contexts keep different things behind private_data: a CZelk2Fast object in one, a
    // bare array of row words in the other. The casts are unchecked, so a change to what either
    // init stores has to be followed here.
    const auto* fast = static_cast<const CZelk2Fast*>(forms.fastContext().private_data);
    const auto* rows = static_cast<const uint32_t*>(forms.compactContext().private_data);
    const uint32_t* rk = fast->EncryptionKeys();
    // rk0 = Klo XOR Khi as big-endian words.
    for (int j = 0; j < 4; ++j) {
        uint32_t klo = 0, khi = 0;
        for (int b = 0; b < 4; ++b) {
            // The shift puts the first byte on top. For j = 1, klo is built from key[4..7] and khi
            // from key[20..23].
            klo = (klo << 8) | key[4 * j + b];
            khi = (khi << 8) | key[16 + 4 * j + b];
        }
        EXPECT_EQ(rk[j], klo ^ khi);
    }
    // 15 round keys of four words take indices 0 to 59.
    for (int i = 0; i < 15; ++i) {
        uint8_t image[16];
        // Turns the four words back into 16 bytes, top byte first, which gives both other layouts
        // a common form to be compared with.
        DWordToByteZelk2Fast(rk + 4 * i, image, 4);
        // The byte class keeps the big-endian image; the row form packs bytes r, r+4, r+8, r+12.
        EXPECT_EQ(0, std::memcmp(forms.byteForm().RoundKey(i), image, 16)) << "rk" << i;
        for (int r = 0; r < 4; ++r) {
            // For r = 1 the row word holds image bytes 1, 5, 9 and 13, with byte 1 lowest. The
            // last byte is cast before its shift because a promoted int could not hold a value of
            // 0x80 or more moved up by 24.
            const uint32_t row = image[r] | (image[r + 4] << 8) | (image[r + 8] << 16) |
                                 (static_cast<uint32_t>(image[r + 12]) << 24);
            EXPECT_EQ(rows[4 * i + r], row) << "rk" << i << " row " << r;
        }
    }
    // Both schedule arrays are read up to index 255, and the words after the 60 in use must be
    // zero.
    for (int w = 60; w < 256; ++w) {
        ASSERT_EQ(rk[w], 0u);
        ASSERT_EQ(fast->DecryptionKeys()[w], 0u);
    }
}

TEST(Zelk2Forms, KeyScheduleProperties) {
    CZelk2Fast zero;
    // The temporary key lives until the end of the full expression, so its pointer stays valid for
    // the whole SetKey call.
    ASSERT_TRUE(zero.SetKey(Bytes(32, 0).data(), 32));
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(zero.EncryptionKeys()[j], 0u);
    }
    Bytes block(16, 0), out(16);
    zero.EncBlock(block.data(), out.data());
    EXPECT_NE(out, block);

    // One byte of the key's second half changes c0 and so every round key.
    std::mt19937 rng(17);
    Bytes key = randomBytes(rng, 32);
    CZelk2Fast a, b;
    ASSERT_TRUE(a.SetKey(key.data(), 32));
    // key[20] is the top byte of the second word of the key's second half, so in rk0 this flips
    // bit 24 of word 1. The loop below asks for a difference somewhere in the 16 bytes of each of
    // the 15 round keys.
    key[20] ^= 0x01;
    ASSERT_TRUE(b.SetKey(key.data(), 32));
    for (int i = 0; i < 15; ++i) {
        EXPECT_NE(0, std::memcmp(a.EncryptionKeys() + 4 * i, b.EncryptionKeys() + 4 * i, 16))
            << "rk" << i;
    }
}

TEST(Zelk2Forms, SetKeyRefusesLengthsOtherThan32) {
    std::mt19937 rng(23);
    const Bytes first = randomBytes(rng, 32);
    // As long as the largest length tried below, so a setkey that did read 64 bytes would stay
    // inside the buffer.
    const Bytes other = randomBytes(rng, 64);
    const Bytes plain = randomBytes(rng, 16);
    Zelk2Forms forms(first);
    // Ciphertext under the first key, made by a separate set of forms. It is the expected value
    // after the refusals.
    const Bytes before = run(forms.forms()[0].encrypt, plain);

    CryptoContext fast{}, compact{};
    void* brix3 = nullptr;
    // The two families report success differently: the context functions return 1, the Brix3
    // functions return 0. A refused key gives 32 in both, so a plain truth test on the result
    // would misread one of them.
    ASSERT_EQ(Zelk2Fast_init(&fast), 1);
    ASSERT_EQ(zelk2_init(&compact), 1);
    ASSERT_EQ(zelk2_init_Brix3(&brix3), 0);
    ASSERT_EQ(Zelk2Fast_setkey(&fast, first.data(), 32), 1);
    ASSERT_EQ(zelk2_setkey(&compact, first.data(), 32), 1);
    ASSERT_EQ(zelk2_setkey_Brix3(brix3, first.data(), 32), 0);
    // Covers the neighbours of 32, shorter and doubled keys, zero, and negative lengths, which
    // would turn into huge sizes if converted to unsigned.
    for (int length : {0, 16, 24, 31, 33, 64, -1, -32}) {
        EXPECT_EQ(Zelk2Fast_setkey(&fast, other.data(), length), 32) << length;
        EXPECT_EQ(zelk2_setkey(&compact, other.data(), length), 32) << length;
        EXPECT_EQ(zelk2_setkey_Brix3(brix3, other.data(), length), 32) << length;
    }
    // The length is right here, so the refusal can come only from the null pointer.
    EXPECT_EQ(Zelk2Fast_setkey(&fast, nullptr, 32), 32);
    EXPECT_EQ(zelk2_setkey(&compact, nullptr, 32), 32);
    // The refused keys left the first key in place.
    Bytes out(16);
    // Encrypts without setting the key again. Equality with the earlier ciphertext shows that no
    // refused call replaced or cleared the schedule.
    ASSERT_EQ(Zelk2Fast_encrypt(&fast, plain.data(), out.data()), 1);
    EXPECT_EQ(out, before);
    ASSERT_EQ(zelk2_encrypt(&compact, plain.data(), out.data()), 1);
    EXPECT_EQ(out, before);
    ASSERT_EQ(zelk2_encrypt_Brix3(brix3, plain.data(), out.data()), 0);
    EXPECT_EQ(out, before);
    CZelk2Fast object;
    EXPECT_FALSE(object.SetKey(other.data(), 31));

    EXPECT_EQ(Zelk2Fast_release(&fast), 1);
    // The context's pointer is cleared on release, which is what lets the repeated release below
    // succeed. The Brix3 release takes its handle by value and cannot clear the caller's copy, so
    // it is called once.
    EXPECT_EQ(fast.private_data, nullptr);
    EXPECT_EQ(zelk2_release(&compact), 1);
    EXPECT_EQ(compact.private_data, nullptr);
    EXPECT_EQ(Zelk2Fast_release(&fast), 1);  // a second release finds nothing to free
    EXPECT_EQ(zelk2_release_Brix3(brix3), 0);
}

TEST(Zelk2Forms, TokenLibraryFunctionsFailWithoutKeyOrContext) {
    uint8_t in[16] = {}, out[16];
    void* context = nullptr;
    ASSERT_EQ(zelk2_init_Brix3(&context), 0);
    ASSERT_NE(context, nullptr);
    // Asks for failure without fixing the code, unlike the setkey test, which expects exactly 32.
    EXPECT_NE(zelk2_encrypt_Brix3(context, in, out), 0);  // no key yet
    EXPECT_NE(zelk2_decrypt_Brix3(context, in, out), 0);
    EXPECT_NE(zelk2_setkey_Brix3(context, in, 16), 0);  // refused key leaves it unkeyed
    EXPECT_NE(zelk2_encrypt_Brix3(context, in, out), 0);
    EXPECT_NE(zelk2_encrypt_Brix3(nullptr, in, out), 0);
    // The buffer has 16 bytes although the length says 32, so the null context has to be refused
    // before the key is read.
    EXPECT_NE(zelk2_setkey_Brix3(nullptr, in, 32), 0);
    EXPECT_NE(zelk2_init_Brix3(nullptr), 0);
    EXPECT_EQ(zelk2_release_Brix3(context), 0);
    // Releasing a null handle counts as success, whereas the other calls with null above must
    // fail.
    EXPECT_EQ(zelk2_release_Brix3(nullptr), 0);
}

TEST(Zelk2Forms, ByteOrderConversions) {
    const uint8_t bytes[18] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
                               0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12};
    // count is in bytes and wordsWritten in whole words: 18 bytes give 4 words and the last 2
    // bytes are dropped, while 3 bytes give none.
    struct Case {
        int count;
        int wordsWritten;
    };
    for (const Case& c : {Case{3, 0}, Case{0, 0}, Case{-4, 0}, Case{4, 1}, Case{18, 4}}) {
        // At most four words are written, so the last two keep the marker and reveal a write past
        // the end.
        uint32_t words[6] = {0xdeadbeef, 0xdeadbeef, 0xdeadbeef, 0xdeadbeef, 0xdeadbeef,
                             0xdeadbeef};
        ByteToDWordZelk2Fast(bytes, words, c.count);
        for (int i = 0; i < 6; ++i) {
            // The input is indexed only for words that should have been written, which keeps the
            // reads within its 18 bytes. Word 0 is expected to be 0x01020304.
            const uint32_t expected =
                i < c.wordsWritten ? (static_cast<uint32_t>(bytes[4 * i]) << 24) |
                                         (bytes[4 * i + 1] << 16) | (bytes[4 * i + 2] << 8) |
                                         bytes[4 * i + 3]
                                   : 0xdeadbeef;
            EXPECT_EQ(words[i], expected) << "count " << c.count << " word " << i;
        }
    }
    const uint32_t words[2] = {0x01020304, 0xa0b0c0d0};
    for (int count : {0, -1, 1, 2}) {
        uint8_t out[8] = {0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee};
        // Here count is in words, not in bytes as in the opposite conversion: 1 writes four bytes
        // and leaves the other four at 0xee.
        DWordToByteZelk2Fast(words, out, count);
        const uint8_t all[8] = {0x01, 0x02, 0x03, 0x04, 0xa0, 0xb0, 0xc0, 0xd0};
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(out[i], i < 4 * std::max(count, 0) ? all[i] : 0xee) << count << " " << i;
        }
    }
}

TEST(Zelk2Forms, ByteClassBufferModes) {
    std::mt19937 rng(31);
    const Bytes key = randomBytes(rng, 32);
    const Bytes data = randomBytes(rng, 64);
    CZelkAlg one, split, ecb;
    one.BuildKey(key.data(), nullptr);
    split.BuildKey(key.data(), nullptr);
    // This object gets a random second argument where the others get null. Its EncryptBlock and
    // ECB results are compared with values that do not involve it, so it must not leak into them.
    ecb.BuildKey(key.data(), randomBytes(rng, 16).data());

    // CBC from a zero chaining value, continued across calls.
    Bytes whole(64), parts(64);
    ASSERT_EQ(one.Encrypt(data.data(), whole.data(), 64, CZelkAlg::kModeCbc), 0);
    ASSERT_EQ(split.Encrypt(data.data(), parts.data(), 32, CZelkAlg::kModeCbc), 0);
    // Must chain from the last ciphertext block of the previous call. If each call started from
    // zero, parts would differ from whole from byte 32 on.
    ASSERT_EQ(split.Encrypt(data.data() + 32, parts.data() + 32, 32, CZelkAlg::kModeCbc), 0);
    EXPECT_EQ(whole, parts);
    const auto encrypt = [&](const uint8_t* in, uint8_t* out) { ecb.EncryptBlock(in, out); };
    EXPECT_EQ(whole, zelktest::encryptBlocks(encrypt, "CBC", Bytes(16, 0), data));

    // A fresh object decrypts CBC, also in place; ECB is block by block.
    CZelkAlg fresh;
    fresh.BuildKey(key.data(), nullptr);
    Bytes back = whole;
    // In place, CBC decryption overwrites a ciphertext block that the next block still needs, so
    // the class has to keep it aside first.
    ASSERT_EQ(fresh.Decrypt(back.data(), back.data(), 64, CZelkAlg::kModeCbc), 0);
    EXPECT_EQ(back, data);
    Bytes ecbOut(64);
    ASSERT_EQ(ecb.Encrypt(data.data(), ecbOut.data(), 64, 0), 0);
    EXPECT_EQ(ecbOut, zelktest::encryptBlocks(encrypt, "ECB", {}, data));
    // Decrypts with mode 7 what was encrypted with mode 0: both numbers mean block by block here.
    ASSERT_EQ(ecb.Decrypt(ecbOut.data(), ecbOut.data(), 64, 7), 0);
    EXPECT_EQ(ecbOut, data);

    // Lengths that are not whole blocks touch nothing.
    for (int length : {20, 15, 1, -16}) {
        Bytes out(64, 0xaa);
        EXPECT_EQ(fresh.Encrypt(data.data(), out.data(), length, CZelkAlg::kModeCbc), -1) << length;
        EXPECT_EQ(fresh.Decrypt(data.data(), out.data(), length, 0), -1) << length;
        EXPECT_EQ(out, Bytes(64, 0xaa));
    }
    // With nothing to process a null output is accepted. The same call with 16 bytes must fail.
    EXPECT_EQ(fresh.Encrypt(data.data(), nullptr, 0, CZelkAlg::kModeCbc), 0);
    EXPECT_EQ(fresh.Encrypt(data.data(), nullptr, 16, CZelkAlg::kModeCbc), -1);
    EXPECT_EQ(fresh.Decrypt(nullptr, whole.data(), 16, 0), -1);
    EXPECT_FALSE(fresh.BuildKey(nullptr, nullptr));
    // The failed and empty calls left the chaining value at zero.
    Bytes again(16);
    // The earlier CBC decryption was done by this same object, so the match also shows that
    // decrypting does not move the chaining value used for encryption, and that the refused
    // BuildKey kept the old key.
    ASSERT_EQ(fresh.Encrypt(data.data(), again.data(), 16, CZelkAlg::kModeCbc), 0);
    EXPECT_EQ(again, Bytes(whole.begin(), whole.begin() + 16));
}

}  // namespace
