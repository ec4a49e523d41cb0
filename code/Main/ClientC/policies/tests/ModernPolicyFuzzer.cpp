// A modern policy with any texts, received in a modern policies message and split by its
// handler into its combinations, must give messages that parse again (no text cut inside a
// character) and whose texts fit the record fields. The input becomes valid UTF-8 text rich in
// multi-byte characters and list separators. The handler's bounds come from the option file
// (in a private folder) as the client reads them: at most 1,024 records per policy, so one input
// splits quickly.
#include "Config/ConfigFile.h"
#include "login/ConnectionUser.h"
#include "framing/tests/FrameTestSupport.h"
#include "FuzzScratchDirectory.h"
#include "links/tests/LinkFakes.h"
#include "policies/ModernPolicyHandler.h"
#include "policies/Policies.h"
#include "Utilities/TextConversions.h"

#include "messages.pb.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Writes one code point as one to four UTF-8 bytes: U+20AC takes the third branch and gives E2 82
// AC. Surrogates and values above U+10FFFF are not checked, so callers must not pass them.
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

// The top two bits of each input byte choose the width of the character, so the fuzzer can reach
// each encoded length by changing one byte.
std::string textOf(const std::uint8_t* data, std::size_t size) {
    static const char ascii[] = "0123456789.,/-,Me";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = data[i];
        switch (b >> 6) {
            case 0:
                // The divisor leaves out the terminating zero, giving 17 characters; the comma
                // stands there twice so that lists come up more often. Byte 11, for example, gives
                // a comma.
                out += ascii[b % (sizeof ascii - 1)];
                break;
            case 1:
                // Bytes 0x40 to 0x7F give U+00E0 to U+011F, all two bytes long.
                appendUtf8(out, 0xA0u + b);
                break;
            case 2:
                // Bytes 0x80 to 0xBF give U+212C to U+216B, all three bytes long.
                appendUtf8(out, 0x20ACu + b);
                break;
            default:
                // Bytes 0xC0 to 0xFF give U+1F6C0 to U+1F6FF, all four bytes long.
                appendUtf8(out, 0x1F600u + b);
                break;
        }
    }
    return out;
}

// Sizes are in bytes, not characters: a name of one two-byte character and then three-byte ones
// can fill only 29 of its 30 bytes, as the next character would end at 32. The keys must have
// exactly 128 bytes, not at most.
bool fits(const quilox::messages::ModernPolicy& one) {
    return one.policy_name().size() <= 30 && one.source_tunnel_value().size() <= 150 &&
           one.destination_tunnel_value().size() <= 150 && one.source_port().size() <= 150 &&
           one.destination_port().size() <= 150 && one.encryption_key().size() == 128 &&
           one.integrity_key().size() == 128;
}

// The bounds as the client reads them from its option file.
quilox::PolicyLimits limits() {
    // The static runs the lambda once per process, so the file is not written again for each
    // input.
    static const quilox::PolicyLimits read = [] {
        const std::string path = fuzzScratchDirectory().file("client.ini");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before it is read.
        std::ofstream(path) << "[Policies]\nMaxRecordsPerModernPolicy = 1024\n";
        const quilox::PolicyLimits limits = quilox::PolicyLimits::fromConfig(quilox::ConfigFile(Utilities::from_utf8(path)));
        // Without this stop, an option that was not picked up would let the target run on with
        // some other bound.
        if (limits.maxRecordsPerModernPolicy != 1024) {
            std::abort();
        }
        return limits;
    }();
    return read;
}

std::shared_ptr<quilox::ClientPraxConnection> link() {
    // Declared before the connection so that it is destroyed after it.
    static quilox::test::NoControl control;
    static auto connection = std::make_shared<quilox::ClientPraxConnection>(
        quilox::ClientRunningMode::WithoutAgent, control,
        std::make_shared<quilox::PraxCGrpcStub>(quilox::test::nowhere()));
    return connection;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first two bytes choose the policy and tunnel types, so shorter input has nothing to
    // build from. Exactly two bytes give empty texts.
    if (size < 2) {
        return 0;
    }
    const std::uint8_t* body = data + 2;
    const std::size_t length = size - 2;
    const std::size_t quarter = length / 4;
    const std::string text = textOf(body, length);
    quilox::messages::ModernPolicy policy;
    // The masks allow policy types 0 to 3 and, below, tunnel types 3 and 4; one bit of the second
    // byte serves each end of the tunnel.
    policy.set_policy_type(data[0] & 3);
    policy.set_source_tunnel_type(3 + (data[1] & 1));
    policy.set_destination_tunnel_type(3 + ((data[1] >> 1) & 1));
    policy.set_policy_name(text);
    policy.set_source_tunnel_value(text);
    // The fields take overlapping tails of the same body, so short input still fills several of
    // them. With 10 bytes the body has 8 and a quarter is 2: the source value uses 8 bytes, this
    // one 6, and the ports 4 and 2.
    policy.set_destination_tunnel_value(textOf(body + quarter, length - quarter));
    policy.set_source_port(textOf(body + 2 * quarter, length - 2 * quarter));
    policy.set_destination_port(textOf(body + 3 * quarter, length - 3 * quarter));
    // The key is the raw input at its own length, and the integrity key stays unset; fits() still
    // demands 128 bytes of both in each resulting record.
    policy.set_encryption_key(std::string(reinterpret_cast<const char*>(data), size));

    quilox::messages::ModernPoliciesMessage message;
    *message.add_modern_policies() = policy;
    const std::string serialised = message.SerializeAsString();
    const auto* bytes = reinterpret_cast<const unsigned char*>(serialised.data());
    // Both objects are new for each input, so no records of an earlier run reach the checks.
    // Nothing is sent: the target reads only the collected request.
    quilox::Policies policies(link());
    quilox::ModernPolicyHandler handler(std::make_shared<quilox::ConnectionUser>(1), 0, limits());
    std::uint32_t count = 0;
    handler.append(quilox::test::messageWith(quilox::FrameType::ModernPolicies,
                                             quilox::test::toBytes(bytes, serialised.size())),
                   policies, false, count);
    const auto& split = policies.request().modern_policies().modern_policies();
    // The count is of policies in the message, here one, while the split may hold up to 1024
    // records for it.
    if (count != 1 || static_cast<std::size_t>(split.size()) > 1024) {
        std::abort();
    }
    for (const auto& one : split) {
        quilox::messages::ModernPolicy parsed;
        if (!fits(one) || !parsed.ParseFromString(one.SerializeAsString())) {
            std::abort();
        }
    }
    return 0;
}
