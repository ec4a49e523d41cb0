// A modern policy with any texts, split into its combinations, must give messages that
// parse again (no text cut inside a character) and whose texts fit the record fields.
// The input becomes valid UTF-8 text rich in multi-byte characters and list separators.
#include "Protocol/ModernPolicySplitter.h"

#include "messages.pb.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

// Writes one code point as one to four UTF-8 bytes: U+212C gives E2 84 AC. It does not check for
// surrogates or values above U+10FFFF, so callers must stay clear of them; the largest value
// passed here is U+1F6FF.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Turns each input byte into one character. Its top two bits choose the encoded length, from one
// to four bytes, so a cut at a fixed byte count can fall at any place inside a character.
std::string textOf(const std::uint8_t* data, std::size_t size) {
    static const char ascii[] = "0123456789.,/-,Me";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = data[i];
        switch (b >> 6) {
            case 0:
                // The - 1 leaves out the terminating zero. The comma stands in the list twice, so
                // separators turn up more often and the texts split into more items.
                out += ascii[b % (sizeof ascii - 1)];
                break;
            case 1:
                appendUtf8(out, 0xA0u + b);
                break;
            case 2:
                appendUtf8(out, 0x20ACu + b);
                break;
            default:
                appendUtf8(out, 0x1F600u + b);
                break;
        }
    }
    return out;
}

// Sizes are in bytes, not characters. The keys must come out at exactly 128 bytes whatever length
// went in, while the other texts have just an upper limit.
bool fits(const quilox::messages::ModernPolicy& one) {
    return one.policy_name().size() <= 30 && one.source_tunnel_value().size() <= 150 &&
           one.destination_tunnel_value().size() <= 150 && one.source_port().size() <= 150 &&
           one.destination_port().size() <= 150 && one.encryption_key().size() == 128 &&
           one.integrity_key().size() == 128;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::uint8_t* body = data + 2;
    const std::size_t length = size - 2;
    // The texts below start a quarter further on each time and run to the end, so they differ but
    // overlap: with 8 bytes they start at 0, 2, 4 and 6. Below 4 bytes the quarter is 0 and all
    // are equal.
    const std::size_t quarter = length / 4;
    const std::string text = textOf(body, length);
    quilox::messages::ModernPolicy policy;
    policy.set_policy_type(data[0] & 3);
    // Gives type 3 or 4, the two whose empty value is treated differently: for 3 it yields no
    // record, for 4 it stands for any address.
    policy.set_source_tunnel_type(3 + (data[1] & 1));
    policy.set_destination_tunnel_type(3 + ((data[1] >> 1) & 1));
    policy.set_policy_name(text);
    policy.set_source_tunnel_value(text);
    policy.set_destination_tunnel_value(textOf(body + quarter, length - quarter));
    policy.set_source_port(textOf(body + 2 * quarter, length - 2 * quarter));
    policy.set_destination_port(textOf(body + 3 * quarter, length - 3 * quarter));
    // The key takes the raw input, the two leading bytes included. The integrity key stays unset,
    // so fits also covers a key filled from nothing.
    policy.set_encryption_key(std::string(reinterpret_cast<const char*>(data), size));

    std::vector<quilox::messages::ModernPolicy> split;
    try {
        split = quilox::ModernPolicySplitter::split(policy);
    } catch (const std::length_error&) {
        // Refusing a policy with too many combinations is a proper outcome, not a finding.
        return 0;
    }
    for (const auto& one : split) {
        quilox::messages::ModernPolicy parsed;
        // Parsing fails on a string field that is not valid UTF-8, which is how a character cut in
        // half shows up. The abort is what makes the fuzzer record the input.
        if (!fits(one) || !parsed.ParseFromString(one.SerializeAsString())) {
            std::abort();
        }
    }
    return 0;
}
