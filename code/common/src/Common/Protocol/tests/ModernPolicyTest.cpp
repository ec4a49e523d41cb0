/*
 * Checks a fixed-layout policy record against the protobuf message it is converted from and to,
 * along with the helper that shortens UTF-8 text on character boundaries. The layout test fills
 * one message completely and reads the record's raw bytes, so a moved or resized field shows up at
 * a wrong offset. Other tests go from message to record and back, because a value lost, cut or
 * swapped on the way appears in the second message. One test fills the record by hand to reach a
 * state that the conversion from a message avoids.
 */
#include "Protocol/ModernPolicy.h"
#include "Protocol/ModernPolicyAdapter.h"
#include "Protocol/Utf8Cut.h"

#include "messages.pb.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quilox {
namespace {

// Every field set to a distinct value that also fits the record.
messages::ModernPolicy fullMessage() {
    messages::ModernPolicy m;
    m.set_policy_id(0xA1B2C3D4u);
    m.set_policy_name("web servers");
    m.set_policy_type(2);
    m.set_side_type(5);
    m.set_apply_time(3);
    m.set_policy_order(9);
    m.set_encryption_algorithm(0x1119);
    // Both keys fill their 128-byte areas completely. A shorter key would come back padded with
    // zeros, and the round-trip comparison would fail.
    m.set_encryption_key(std::string(128, '\x5A'));
    m.set_integrity_algorithm(0x5005);
    m.set_integrity_key(std::string(128, '\xA5'));
    m.set_source_tunnel_type(3);
    m.set_source_tunnel_value("10.0.0.1,10.0.0.2");
    m.set_destination_tunnel_type(4);
    m.set_destination_tunnel_value("10.1.0.0/16");
    m.set_direction_type(4);
    m.set_protocol_type(6);
    m.set_source_port("1024-65535");
    m.set_destination_port("80,443");
    m.set_nat_ip(0x01020304u);
    m.set_is_enable(true);
    m.set_must_compress(true);
    m.set_allow_nat(true);
    m.set_tunnel_id(0x10002000u);
    m.set_virtual_ip_type(2);
    m.set_virtual_ip_value(0x0100FC0Au);
    m.set_detail_source_tunnel_type(1);
    m.set_detail_source_tunnel_value(0xC0A80001u);
    m.set_detail_destination_tunnel_type(7);
    m.set_detail_destination_tunnel_value(0xC0A80002u);
    return m;
}

// The pointer looks into the caller's record and is valid only while that record lives.
const std::uint8_t* bytesOf(const ModernPolicy& r) {
    return reinterpret_cast<const std::uint8_t*>(&r);
}

// Copying the four bytes works at any offset, aligned or not, and gives the number in the host's
// byte order.
std::uint32_t u32At(const ModernPolicy& r, std::size_t offset) {
    std::uint32_t v;
    std::memcpy(&v, bytesOf(r) + offset, 4);
    return v;
}

TEST(ModernPolicyRecordTest, FieldsLieAtTheirStoreOffsets) {
    const ModernPolicy r = ModernPolicyAdapter::toModernPolicy(fullMessage());
    const std::uint8_t* b = bytesOf(r);
    EXPECT_EQ(u32At(r, 0), 0xA1B2C3D4u);
    EXPECT_EQ(b[4], 5);  // side type
    EXPECT_EQ(b[5], 2);  // policy type
    EXPECT_EQ(b[6], 3);  // apply time
    // Reading this as a C string needs a zero inside the field. The name area runs from byte 7 to
    // 36, so the 11 characters end at byte 17 and byte 18 must be zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 7)), "web servers");
    EXPECT_EQ(b[37], 1);
    EXPECT_EQ(b[38], 1);
    EXPECT_EQ(b[39], 9);
    // The first and last byte of each key area are checked to pin its length: 40 + 128 - 1 = 167,
    // and the next key starts at 168.
    EXPECT_EQ(b[40], 0x5A);
    EXPECT_EQ(b[167], 0x5A);
    EXPECT_EQ(b[168], 0xA5);
    EXPECT_EQ(b[295], 0xA5);
    EXPECT_EQ(b[296], 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 297)), "10.0.0.1,10.0.0.2");
    EXPECT_EQ(b[447], 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 448)), "10.1.0.0/16");
    EXPECT_EQ(b[598], 4);
    EXPECT_EQ(b[599], 6);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 600)), "1024-65535");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 750)), "80,443");
    EXPECT_EQ(u32At(r, 900), 0x1119u);
    EXPECT_EQ(u32At(r, 904), 0x5005u);
    EXPECT_EQ(b[908], 1);
    EXPECT_EQ(u32At(r, 912), 0x01020304u);
    EXPECT_EQ(u32At(r, 916), 0x10002000u);
    EXPECT_EQ(b[920], 2);
    EXPECT_EQ(u32At(r, 924), 0x0100FC0Au);
    EXPECT_EQ(b[928], 1);
    EXPECT_EQ(u32At(r, 932), 0xC0A80001u);
    EXPECT_EQ(b[936], 7);
    EXPECT_EQ(u32At(r, 940), 0xC0A80002u);
    // These gaps follow a one-byte field that stands before a four-byte one, such as bytes 909 to
    // 911 between the byte at 908 and the number at 912. They must be zero and not leftover
    // memory.
    for (std::size_t reserved : {909u, 910u, 911u, 921u, 922u, 923u, 929u, 930u, 931u, 937u, 938u, 939u}) {
        EXPECT_EQ(b[reserved], 0) << reserved;
    }
}

TEST(ModernPolicyRecordTest, RoundTripsThroughTheMessage) {
    const messages::ModernPolicy original = fullMessage();
    const ModernPolicy record = ModernPolicyAdapter::toModernPolicy(original);
    messages::ModernPolicy back;
    ModernPolicyAdapter::toModernPolicyMessage(record, &back);
    // Comparing the serialised forms covers all fields that were set without listing them. It
    // works only because each value in fullMessage() fits its record field unchanged.
    EXPECT_EQ(back.SerializeAsString(), original.SerializeAsString());
    EXPECT_EQ(ModernPolicyAdapter::toModernPolicy(back), record);
}

// Numbers wider than a byte keep their low byte and are not clamped: 0x102 becomes 2, and 1000
// becomes 232. Texts and keys are cut at the end of their areas.
TEST(ModernPolicyRecordTest, ValuesAreCutToTheirFields) {
    messages::ModernPolicy m;
    m.set_side_type(0x1FF);
    m.set_policy_type(0x102);
    m.set_apply_time(256 + 3);
    m.set_policy_order(1000);
    m.set_virtual_ip_type(0x7F02);
    m.set_detail_source_tunnel_type(0x101);
    m.set_policy_name("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd");  // 40 characters
    // One character more than the 150-byte port field holds.
    m.set_source_port(std::string(151, '1'));
    m.set_encryption_key(std::string(200, '\x01'));
    m.set_integrity_key("short");
    const ModernPolicy r = ModernPolicyAdapter::toModernPolicy(m);
    EXPECT_EQ(r.side_type, 0xFF);
    EXPECT_EQ(r.policy_type, 2);
    EXPECT_EQ(r.apply_time, 3);
    EXPECT_EQ(r.policy_order, 1000 & 0xFF);
    EXPECT_EQ(r.virtual_ip_type, 2);
    EXPECT_EQ(r.detail_source_tunnel_type, 1);

    messages::ModernPolicy back;
    ModernPolicyAdapter::toModernPolicyMessage(r, &back);
    // A text that fills its whole field has no terminator and reads back whole.
    EXPECT_EQ(back.policy_name(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
    EXPECT_EQ(back.source_port(), std::string(150, '1'));
    // Keys travel as their whole 128-byte areas.
    EXPECT_EQ(back.encryption_key(), std::string(128, '\x01'));
    // The record stores no key length, so a short key returns with its padding: 5 characters and
    // 123 zeros make 128 bytes.
    EXPECT_EQ(back.integrity_key(), std::string("short") + std::string(123, '\0'));
    EXPECT_EQ(back.policy_type(), 2u);
}

// The name field holds 30 bytes. A character cut in half would be invalid UTF-8, which protobuf
// can refuse in a string field, so the cut moves back to the last whole character.
TEST(ModernPolicyRecordTest, NonAsciiNameIsCutOnACharacterBoundaryAndStillParses) {
    // 40 bytes: 20 two-byte characters; 30 bytes would end inside none, so try odd cuts too.
    struct Case {
        std::string name;
        std::string kept;
    };
    const std::string e = "\xC3\xA9";          // é, 2 bytes
    const std::string euro = "\xE2\x82\xAC";   // €, 3 bytes
    const std::string smile = "\xF0\x9F\x98\x80";  // 4 bytes
    std::string twenty;
    for (int i = 0; i < 20; ++i) {
        twenty += e;
    }
    // In the second case 1 + 14 * 2 = 29 bytes are kept, because the next character would end at
    // byte 31. In the last case 26 + 4 = 30, so the four-byte character just fits.
    const Case cases[] = {
        {twenty, twenty.substr(0, 30)},                                        // ends exactly on a boundary
        {"a" + twenty.substr(0, 38) + "a", "a" + twenty.substr(0, 28)},        // 29 bytes: é would be split
        {std::string(28, 'x') + euro + "yyyyyyyyy", std::string(28, 'x')},      // € would be split after 2 bytes
        {std::string(27, 'x') + smile + std::string(9, 'y'), std::string(27, 'x')},  // 4-byte character
        {std::string(26, 'x') + smile + std::string(10, 'y'), std::string(26, 'x') + smile},
    };
    for (const Case& c : cases) {
        messages::ModernPolicy m;
        m.set_policy_name(c.name);
        const ModernPolicy r = ModernPolicyAdapter::toModernPolicy(m);
        EXPECT_EQ(ModernPolicy::text(r.policy_name), c.kept);
        messages::ModernPolicy back;
        ModernPolicyAdapter::toModernPolicyMessage(r, &back);
        EXPECT_EQ(back.policy_name(), c.kept);
        messages::ModernPolicy parsed;
        EXPECT_TRUE(parsed.ParseFromString(back.SerializeAsString()));
        EXPECT_EQ(parsed.policy_name(), c.kept);
    }
}

TEST(ModernPolicyRecordTest, RecordWithACutCharacterStillGivesAParsableMessage) {
    // A record filled byte-wise elsewhere (a store written by an older writer).
    ModernPolicy r;
    // Writing into the record directly bypasses the cut made when converting from a message, so
    // the conversion back has to drop the incomplete character itself. Together with the next line
    // this fills all 30 bytes and leaves no terminator.
    std::memcpy(r.policy_name, std::string(29, 'n').data(), 29);
    r.policy_name[29] = '\xC3';  // first byte of é, its second byte cut away
    // Only the first two of the three bytes of € are copied, without the literal's terminator. The
    // zero that ends the text has to come from the freshly created record.
    std::memcpy(r.destination_port, "80\xE2\x82", 4);
    messages::ModernPolicy m;
    ModernPolicyAdapter::toModernPolicyMessage(r, &m);
    EXPECT_EQ(m.policy_name(), std::string(29, 'n'));
    EXPECT_EQ(m.destination_port(), "80");
    messages::ModernPolicy parsed;
    EXPECT_TRUE(parsed.ParseFromString(m.SerializeAsString()));
}

// Source and destination get different values, so a swapped or shared field cannot go unnoticed.
TEST(ModernPolicyRecordTest, DetailTunnelTypesStayInTheirOwnFields) {
    messages::ModernPolicy m;
    m.set_detail_source_tunnel_type(1);
    m.set_detail_destination_tunnel_type(2);
    m.set_detail_source_tunnel_value(11);
    m.set_detail_destination_tunnel_value(22);
    messages::ModernPolicy back;
    ModernPolicyAdapter::toModernPolicyMessage(ModernPolicyAdapter::toModernPolicy(m), &back);
    EXPECT_EQ(back.detail_source_tunnel_type(), 1u);
    EXPECT_EQ(back.detail_destination_tunnel_type(), 2u);
    EXPECT_EQ(back.detail_source_tunnel_value(), 11u);
    EXPECT_EQ(back.detail_destination_tunnel_value(), 22u);
}

TEST(ModernPolicyRecordTest, WipeKeysClearsOnlyTheKeys) {
    ModernPolicy r = ModernPolicyAdapter::toModernPolicy(fullMessage());
    // Comparing whole records also catches a wipe that runs into neighbouring fields. Since
    // fullMessage() fills both keys with non-zero bytes, a wipe that stops early fails too.
    ModernPolicy expected = r;
    std::memset(expected.encryption_key, 0, sizeof expected.encryption_key);
    std::memset(expected.integrity_key, 0, sizeof expected.integrity_key);
    r.wipeKeys();
    EXPECT_EQ(r, expected);
}

TEST(Utf8CutTest, PrefixesEndOnCharacterBoundaries) {
    struct Case {
        std::string text;
        std::size_t max;
        std::string expected;
    };
    // The limit counts bytes, not characters. When even the first character does not fit, as with
    // four bytes into a limit of 3, the result is empty.
    const Case cases[] = {
        {"", 0, ""},
        {"abc", 0, ""},
        {"abc", 3, "abc"},
        {"abc", 10, "abc"},
        {"a\xC3\xA9", 2, "a"},
        {"a\xC3\xA9", 3, "a\xC3\xA9"},
        {"\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC"},
        {"\xF0\x9F\x98\x80z", 3, ""},
        {"\xF0\x9F\x98\x80z", 4, "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8Cut::prefix(c.text, c.max), c.expected) << c.max;
    }
    // The result is a length: three of four bytes are present, so only "ab" remains. With the
    // fourth byte there, all 6 count.
    EXPECT_EQ(Utf8Cut::withoutIncompleteTail("ab\xF0\x9F\x98", 5), 2u);
    EXPECT_EQ(Utf8Cut::withoutIncompleteTail("ab\xF0\x9F\x98\x80", 6), 6u);
}

}  // namespace
}  // namespace quilox
