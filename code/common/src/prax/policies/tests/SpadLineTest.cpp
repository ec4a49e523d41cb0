/*
 * Checks how one text line becomes a policy entry and how an entry is written back as log text.
 * Most tests are tables: a line goes through toSpadEntry, directly or by way of the throwing
 * helper line(), and the fields, the refusal reason or the text are compared with the row.
 * Accepted, ignored and refused lines are told apart by the returned pointer together with the
 * error string. Entries draw their policy number from a counter shared by the whole process, so
 * tests that look at numbers or texts reset it before they build an entry.
 */
#include "policies/tests/PolicyTestSupport.h"

#include <CryptoLibrary.h>
#include <gtest/gtest.h>

using namespace policytest;

namespace {

const std::string kSha1Key = "00112233445566778899aabbccddeeff00112233";  // 20 bytes
const std::string kAesKey = "009e604a6e419cd6a010ed980eea3d8a";            // 16 bytes

TEST(SpadLineTest, FieldForms) {
    // The members follow the order in which the rows list them, since the rows are
    // aggregate-initialised: moving one shifts the values after it. Type is 2 for "out" and 0 for
    // inbound.
    struct Row {
        std::string text;
        uint32_t user, type, src, srcMask, dst, dstMask, protocol;
        uint16_t srcFrom, srcTo, dstFrom, dstTo;  // host order
        uint32_t vip;
        EAction action;
        uint8_t srcRange, dstRange, compression;
    };
    // All ones serves several fields: it is the address word stored for "me", the mask of a /32,
    // and the virtual address word when the line gives none or gives 255.255.255.255.
    const uint32_t all = 0xFFFFFFFFu;
    const Row rows[] = {
        {"prax_spad 5 out 10.0.0.0/8 me 255.255.255.255 6 1024-65535 80-80 0.0.0.0 forward 0 0 1", 5, 2,
         ip("10.0.0.0"), ip("255.0.0.0"), all, all, 6, 1024, 65535, 80, 80, 0, ACTION_FORWARD, 0, 0, 1},
        // Capitals read as lower case; no user id: the direction is the second word.
        {"PRAX_SPAD OUT ME/32 10.1.0.0 255.255.0.0 17 0-0 53:53 255.255.255.255 REJECT 1 0 0", 0, 2, all, all,
         ip("10.1.0.0"), ip("255.255.0.0"), 17, 0, 0, 53, 53, all, ACTION_REJECT, 1, 0, 0},
        {"prax_spad\tin  0.0.0.0/0 10.0.0.1 10.0.0.9 0 0-0 0-0 0.0.0.0 forward 0 1 0", 0, 0, 0, 0,
         ip("10.0.0.1"), ip("10.0.0.9"), 0, 0, 0, 0, 0, 0, ACTION_FORWARD, 0, 1, 0},
        // Any other direction word is inbound; an unknown action leaves reject; a flag other
        // than "1" is clear.
        {"prax_spad 7 sideways 1.2.3.4 255.255.255.255 0.0.0.0/0 1 0-0 0-0 0.0.0.0 drop yes 2 1", 7, 0, ip("1.2.3.4"),
         all, 0, 0, 1, 0, 0, 0, 0, 0, ACTION_REJECT, 0, 0, 1},
        // Missing words at the end leave the defaults.
        {"prax_spad 3 out me/32", 3, 2, all, all, 0, 0, 0, 0, 0, 0, 0, all, ACTION_REJECT, 0, 0, 0},
        {"prax_spad", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, all, ACTION_REJECT, 0, 0, 0},
    };
    for (const Row& row : rows) {
        // Failures in a loop share one source position; the trace adds the line text that tells
        // the rows apart.
        SCOPED_TRACE(row.text);
        const auto e = line(row.text);
        EXPECT_EQ(e->userId, row.user);
        EXPECT_EQ(e->type, row.type);
        EXPECT_EQ(e->srcAddr, row.src);
        EXPECT_EQ(e->srcMask, row.srcMask);
        EXPECT_EQ(e->dstAddr, row.dst);
        EXPECT_EQ(e->dstMask, row.dstMask);
        EXPECT_EQ(e->protocol, row.protocol);
        // The rows hold ports in host order while the entry holds them in network order, so each
        // expectation is converted first.
        EXPECT_EQ(e->srcPortFrom, htons(row.srcFrom));
        EXPECT_EQ(e->srcPortTo, htons(row.srcTo));
        EXPECT_EQ(e->dstPortFrom, htons(row.dstFrom));
        EXPECT_EQ(e->dstPortTo, htons(row.dstTo));
        EXPECT_EQ(e->vipWord, row.vip);
        EXPECT_EQ(e->action, row.action);
        EXPECT_EQ(e->srcRange, row.srcRange);
        EXPECT_EQ(e->dstRange, row.dstRange);
        EXPECT_EQ(e->compression, row.compression);
    }
}

// After "apply" and the three flags come hash name, hash key, cipher name, cipher key, NAT address
// and SPI; an outbound line may go on with the outer source and destination.
TEST(SpadLineTest, ApplyFields) {
    const std::string in = "prax_spad 0 in 10.1.0.0/16 me/32 17 0-0 0-0 255.255.255.255 apply 0 0 0 sha1 " +
                           kSha1Key + " aes " + kAesKey + " 10.9.9.9 1234";
    auto e = line(in);
    EXPECT_EQ(e->hashAlg, CRYPTO_ID_SHA1);
    EXPECT_EQ(e->cipherAlg, CRYPTO_ID_AES);
    EXPECT_EQ(e->hashKey[0], 0x00);
    // Two digits make one byte, so the 40 digits of the key fill bytes 0 to 19 and the last pair,
    // "33", is byte 19.
    EXPECT_EQ(e->hashKey[19], 0x33);
    // The key field has 64 bytes; those past the given key must be zero and not left over from
    // anything else.
    for (int i = 20; i < 64; ++i) {
        EXPECT_EQ(e->hashKey[i], 0) << i;
    }
    // 32 digits give 16 bytes, the last of them from the pair "0f".
    EXPECT_EQ(e->cipherKey[15], 0x0f);
    EXPECT_EQ(e->natAddr, ip("10.9.9.9"));
    EXPECT_EQ(e->sa.spi, 1234u);
    EXPECT_EQ(e->sa.ip.srcAddr, 0u);  // inbound: no outer addresses

    // "none" gives no encryption and keeps the hash; unknown names give id 1.
    e = line("prax_spad 0 in me/32 me/32 6 0-0 0-0 0.0.0.0 apply 0 0 0 SHA256 " + kSha1Key + " none 00 0.0.0.0 9");
    // The name is matched without regard to case, and the 20-byte key is accepted with SHA256:
    // parsing does not tie the key length to the algorithm.
    EXPECT_EQ(e->hashAlg, CRYPTO_ID_SHA256);
    EXPECT_EQ(e->cipherAlg, 0u);
    // Unknown names do not refuse the line. Their id 1 stays distinct from the 0 that "none" gives
    // for the cipher.
    e = line("prax_spad 0 in me/32 me/32 6 0-0 0-0 0.0.0.0 apply 0 0 0 sha7 00 blowfish 00 0.0.0.0 9");
    EXPECT_EQ(e->hashAlg, 1u);
    EXPECT_EQ(e->cipherAlg, 1u);

    // Outbound: outer source "me" takes the host address and the tunnel port.
    e = line("prax_spad 0 out me/32 10.0.0.0/8 0 0-0 0-0 0.0.0.0 apply 0 0 1 sha1 " + kSha1Key + " aes " +
                 kAesKey + " 0.0.0.0 77 me 10.9.9.9:4500",
             htons(999), ip("192.168.1.10"));
    EXPECT_EQ(e->sa.ip.srcAddr, ip("192.168.1.10"));
    EXPECT_EQ(e->outerSrc, ip("192.168.1.10"));
    EXPECT_EQ(e->sa.udp.srcPort, htons(999));
    EXPECT_EQ(e->sa.ip.dstAddr, ip("10.9.9.9"));
    EXPECT_EQ(e->outerDst, ip("10.9.9.9"));
    EXPECT_EQ(e->sa.udp.dstPort, htons(4500));

    // Ending without outer addresses leaves them and the ports 0.
    e = line("prax_spad 0 out me/32 10.0.0.0/8 0 0-0 0-0 0.0.0.0 apply 0 0 1 sha1 " + kSha1Key + " aes " +
             kAesKey + " 0.0.0.0 77");
    // The OR of the words is 0 only when each of them is 0.
    EXPECT_EQ(e->sa.ip.srcAddr | e->sa.ip.dstAddr | e->outerSrc | e->outerDst, 0u);
    EXPECT_EQ(e->sa.udp.srcPort | e->sa.udp.dstPort, 0);

    // A 128-digit key fills the whole field.
    const std::string full(128, 'a');
    // 128 digits are 64 bytes, so index 63 is the last byte and each "aa" pair reads as 0xaa. The
    // line stops after the cipher key, which shows that NAT address and SPI may be missing as
    // well.
    e = line("prax_spad 0 in me/32 me/32 6 0-0 0-0 0.0.0.0 apply 0 0 0 sha1 " + full + " none " + full);
    EXPECT_EQ(e->hashKey[63], 0xaa);
    EXPECT_EQ(e->cipherKey[63], 0xaa);
}

// A null entry with an empty error means the line is not a policy and can be skipped; a refused
// policy line gives null with a reason. "prax_spadx" shows that the first word must match as a
// whole, not just by its beginning.
TEST(SpadLineTest, OtherLinesGiveNoEntryAndNoError) {
    for (const char* text : {"", "   ", "# prax_spad 0 out", "spad 0 out me/32 me/32", "prax_spadx 0 out"}) {
        // The string starts non-empty so that the check below proves toSpadEntry cleared it.
        std::string error = "x";
        EXPECT_EQ(toSpadEntry(text, htons(999), 0, &error), nullptr) << text;
        EXPECT_TRUE(error.empty()) << text;
    }
}

TEST(SpadLineTest, MalformedFieldsAreRefused) {
    // This prefix ends right before the hash key, so a row appends the key and whatever follows
    // it.
    const std::string head = "prax_spad 0 in me/32 me/32 6 0-0 0-0 0.0.0.0 apply 0 0 0 sha1 ";
    // This prefix is complete up to the SPI, so what a row appends is the outer source and then
    // the outer destination.
    const std::string out = "prax_spad 0 out me/32 me/32 6 0-0 0-0 0.0.0.0 apply 0 0 0 sha1 00 none 00 0.0.0.0 1 ";
    // The reason needs to be only a part of the message, so rows can give just the words that
    // identify the field and the fault.
    struct Row {
        std::string text;
        std::string reason;
    };
    // The rows sit at the edges of the limits: prefix 33, protocol 256, port 70000, 130 digits
    // (even but too long), and SPI 4294967296, one above the largest 32-bit value. That largest
    // value has ten digits, so longer numbers are refused by length, even 00000000006. Without
    // this, 18446744073709551648 would wrap to 32 and pass as a valid prefix.
    const Row rows[] = {
        {"prax_spad 0 out 10.0.0/8 me/32", "source is not a dotted IPv4 address"},
        {"prax_spad 0 out 10.0.0.0/33 me/32", "source has a prefix length"},
        {"prax_spad 0 out 10.0.0.0/x me/32", "source has a prefix length"},
        {"prax_spad 0 out 10.0.0.0 255.0.0 me/32", "source is not a dotted"},
        {"prax_spad 0 out me/32 999.0.0.1/32", "destination is not a dotted"},
        {"prax_spad 0 out me/32 me/32 256", "protocol is not a number up to 255"},
        {"prax_spad 0 out me/32 me/32 tcp", "protocol is not a number"},
        {"prax_spad 0 out me/32 me/32 6 80", "source ports is not a port range"},
        {"prax_spad 0 out me/32 me/32 6 80-", "source ports is not a port range"},
        {"prax_spad 0 out me/32 me/32 6 0-0 70000-70001", "destination ports is not a port range"},
        {"prax_spad 0 out me/32 me/32 6 0-0 0-0 auto", "virtual address is not a dotted"},
        {head + std::string(130, '1'), "hash key is not an even number of at most 128"},
        {head + "123", "hash key is not an even number"},
        {head + "00112g", "hash key holds a character that is not a hexadecimal digit"},
        {head + "00 aes " + std::string(129, 'f'), "cipher key is not an even number of at most 128"},
        {head + "00 aes 00 10.0.0", "NAT address is not a dotted"},
        {head + "00 aes 00 0.0.0.0 4294967296", "SPI is not a number"},
        {head + "00 aes 00 0.0.0.0 -1", "SPI is not a number"},
        {out + "me:70000", "outer source has a port that is not a number up to 65535"},
        {out + "me 10.0.0.1:", "outer destination has a port"},
        {out + "me nowhere", "outer destination is not a dotted"},
        // Numbers of more than ten digits, whose value would fit the field after leading zeros or
        // once wrapped at 2^64 (18446744073709551616 + 6 would read as protocol 6).
        {"prax_spad 0 out me/32 me/32 18446744073709551622", "protocol is not a number up to 255"},
        {"prax_spad 0 out me/32 me/32 00000000006", "protocol is not a number up to 255"},
        {"prax_spad 0 out me/32 me/32 0000000000000000006", "protocol is not a number up to 255"},
        {"prax_spad 0 out 10.0.0.0/18446744073709551648 me/32", "source has a prefix length"},
        {"prax_spad 0 out me/32 10.0.0.0/00000000008", "destination has a prefix length"},
        {"prax_spad 0 out me/32 me/32 6 18446744073709551617-80", "source ports is not a port range"},
        {"prax_spad 0 out me/32 me/32 6 0-0 80-00000000000443", "destination ports is not a port range"},
        {head + "00 aes 00 0.0.0.0 18446744073709551617", "SPI is not a number"},
        {head + "00 aes 00 0.0.0.0 00000000001", "SPI is not a number"},
        {out + "me:18446744073709551617", "outer source has a port that is not a number"},
        {out + "me 10.0.0.1:000000004500", "outer destination has a port that is not a number"},
        // Not a user id: the word is the direction (inbound) and "out" the source.
        {"prax_spad 18446744073709551622 out me/32 me/32", "source is not a dotted IPv4 address"},
        {"prax_spad 00000000007 out me/32 me/32", "source is not a dotted IPv4 address"},
    };
    for (const Row& row : rows) {
        std::string error;
        EXPECT_EQ(toSpadEntry(row.text, htons(999), 0, &error), nullptr) << row.text;
        // On failure both the line and the reason actually given are printed.
        EXPECT_NE(error.find(row.reason), std::string::npos) << row.text << " -> " << error;
        // The reason never quotes the line's key text.
        EXPECT_EQ(error.find("111111"), std::string::npos);
    }
}

TEST(SpadEntryTextTest, TextsOfEntries) {
    const std::string apply = " sha1 " + kSha1Key + " aes " + kAesKey;
    // The expected text is compared whole, so padding and trailing blanks count.
    struct Row {
        std::string line;
        AddPolicyLogType logType;
        std::string text;
    };
    const Row rows[] = {
        {"prax_spad 7 out 10.0.0.0/8 me 255.255.255.255 6 1024-65535 80-80 0.0.0.0 forward 0 0 1",
         AddPolicyLogType::Full,
         "AddPol  PNO-0 PID-0 UID:7     GO SA:10.0.0.0        SM:255.0.0.0       DA:ME 6   [1024 -65535] "
         "[80   -80   ] Forward C Subnet Subnet VipAuto"},
        {"prax_spad 7 out 10.0.0.0/8 me 255.255.255.255 6 1024-65535 80-80 0.0.0.0 forward 0 0 1",
         AddPolicyLogType::Minimum,
         "AddPol  PNO-0 PID-0 UID:7     SA:10.0.0.0        SM:255.0.0.0       DA:ME 6   [1024 -65535] "
         "[80   -80   ] Forward"},
        {"prax_spad 12345 in 0.0.0.0/0 1.2.3.4/32 17 0-0 0-0 255.255.255.255 reject 1 1 1", AddPolicyLogType::Full,
         "AddPol  PNO-0 PID-0 UID:12345 GI SA:ANY DA:1.2.3.4         17  [0    -0    ] [0    -0    ] Reject "},
        {"prax_spad 0 in 10.1.0.0/16 me/32 17 0-0 0-0 0.0.0.0 apply 1 0 0" + apply + " 0.0.0.0 1234",
         AddPolicyLogType::Full,
         "AddPol  PNO-0 PID-0 UID:0     GI SA:10.1.0.0        SM:255.255.0.0     DA:ME 17  [0    -0    ] "
         "[0    -0    ] Apply   SPI:1234      sha1 aes NC RangeIP Subnet AnyNat"},
        {"prax_spad 0 in 10.1.0.0/16 me/32 17 0-0 0-0 0.0.0.0 apply 0 0 0 md5 00 none 00 255.255.255.255 5",
         AddPolicyLogType::Full,
         "AddPol  PNO-0 PID-0 UID:0     GI SA:10.1.0.0        SM:255.255.0.0     DA:ME 17  [0    -0    ] "
         "[0    -0    ] Apply   SPI:5         md5 none NC Subnet Subnet NoNat"},
        {"prax_spad 0 in me/32 me/32 1 0-0 0-0 0.0.0.0 apply 0 0 0 md5 00 none 00 10.20.30.40 5",
         AddPolicyLogType::Full,
         "AddPol  PNO-0 PID-0 UID:0     GI SA:ME DA:ME 1   [0    -0    ] [0    -0    ] Apply   SPI:5         "
         "md5 none NC Subnet Subnet NAT:10.20.30.40    "},
        {"prax_spad 0 out me/32 10.0.0.0/8 0 0-0 0-0 10.252.0.7 apply 0 0 1" + apply + " 0.0.0.0 77 me 10.9.9.9:4500",
         AddPolicyLogType::Full,
         "AddPol  PNO-0 PID-0 UID:0     GO SA:ME DA:10.0.0.0        DM:255.0.0.0       0   [0    -0    ] "
         "[0    -0    ] Apply   SPI:77        OIP:192.168.1.10:999     10.9.9.9:4500        sha1 aes C Subnet "
         "Subnet VIP:10.252.0.7     "},
        {"prax_spad 0 out me/32 10.0.0.0/8 0 0-0 0-0 255.255.255.255 apply 0 0 0" + apply + " 0.0.0.0 77",
         AddPolicyLogType::Minimum,
         "AddPol  PNO-0 PID-0 UID:0     SA:ME DA:10.0.0.0        DM:255.0.0.0       0   [0    -0    ] "
         "[0    -0    ] Apply  "},
    };
    for (const Row& row : rows) {
        // Each new entry takes the next number, and every expected text begins with PNO-0, so the
        // counter must restart before the entry of each row is built.
        resetPolSerialNumber();
        const auto e = line(row.line);
        EXPECT_EQ(e->toString(row.logType), row.text) << row.line;
    }
}

TEST(SpadEntryTextTest, PrintCompleteWritesTheTextUnlessOff) {
    PolicyLog log;
    resetPolSerialNumber();
    const auto e = line("prax_spad 4 out me/32 me/32 6 0-0 0-0 0.0.0.0 reject 0 0 0");
    e->printComplete(AddPolicyLogType::Off);
    // Checked before anything else is printed, so a line written for Off cannot hide among the
    // later ones.
    EXPECT_TRUE(log.lines().empty());
    e->printComplete(AddPolicyLogType::Minimum);
    e->printComplete(AddPolicyLogType::Full);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    // The captured payload carries no log prefix, so it can be compared directly with toString.
    EXPECT_EQ(lines[0], e->toString(AddPolicyLogType::Minimum));
    EXPECT_EQ(lines[1], e->toString(AddPolicyLogType::Full));
    // The PolicyLog destructor drops the name once more at the end of the test; spdlog ignores a
    // name that is not registered.
    spdlog::drop("policies");
    e->printComplete(AddPolicyLogType::Full);  // no logger: nothing, no failure
}

TEST(SpadEntryTextTest, ActionNamesAndCounter) {
    // The names are padded to seven characters, the length of "Forward", which keeps the text
    // after them aligned.
    EXPECT_STREQ(GetActionName(ACTION_REJECT), "Reject ");
    EXPECT_STREQ(GetActionName(ACTION_APPLY), "Apply  ");
    EXPECT_STREQ(GetActionName(ACTION_FORWARD), "Forward");
    resetPolSerialNumber();
    // Construction itself takes the number, so the order of these two declarations decides that a
    // is 0 and b is 1, and the next direct call then returns 2.
    CSPADEntry a;
    CSPADEntry b;
    EXPECT_EQ(a.policyNumber, 0u);
    EXPECT_EQ(b.policyNumber, 1u);
    EXPECT_EQ(getNextPolSerialNumber(), 2u);
    EXPECT_EQ(a.natAddr, 0u);
    // An entry built without a line starts with the same all-ones virtual address word and reject
    // action that a line of "prax_spad" alone yields.
    EXPECT_EQ(a.vipWord, 0xFFFFFFFFu);
    EXPECT_EQ(a.action, ACTION_REJECT);
}

}  // namespace
