/*
 * Checks how access policies and separately delivered keys are joined by policy id into one list
 * for the client. Each test builds policies and keys with the helpers below, passes them to the
 * merge with a callback that supplies the gateway, and inspects both the merged list and the ids
 * that were left out. The helpers derive their values from the policy id, so a result shows which
 * policy and which key it came from. One test also captures the log lines meant for the user.
 */
#include "Protocol/ActionWord.h"
#include "Protocol/ServerAccessPolicyMerge.h"

#include "Config/Loggable.h"
#include "Config/UserInterfaceLog.h"

#include "messages.pb.h"
#include "prax_c.pb.h"

#include <gtest/gtest.h>

namespace quilox {
namespace {

messages::ServerAccessPolicy accessPolicy(std::uint32_t id, std::uint32_t action, std::uint32_t serverIp = 1) {
    messages::ServerAccessPolicy p;
    p.set_policy_id(id);
    p.set_server_ip(serverIp);
    p.set_server_subnetmask(0xFFFFFFFFu);
    // The merged entry carries this number as its first SPI, which is how the tests recognise a
    // policy: id 3 gives 103.
    p.set_start_index(100 + id);
    p.set_start_port(10);
    p.set_end_port(20);
    p.set_action_type(action);
    p.set_protocol(0x106);  // only the low byte is carried
    p.set_ip_range_mode(0x101);
    p.set_compression_status(true);
    p.set_gateway_id(id * 10);
    return p;
}

// The suffixes keep the four keys apart, so a key in the wrong slot is noticed. The last one is 70
// bytes long on purpose, more than a 64-byte slot holds.
void addKey(messages::ServerAccessPolicyKeyMessage& keys, std::uint32_t id, const std::string& key) {
    auto* k = keys.add_server_access_policies_keys();
    k->set_policy_id(id);
    k->set_input_hash_key(key + "ih");
    k->set_input_encryption_key(key + "ie");
    k->set_output_hash_key(key + "oh");
    k->set_output_encryption_key(std::string(70, 'o'));
}

// Adding 1 proves that the address comes from this callback and not straight from the policy:
// policy 1 has gateway id 10 and must end up with 11.
ServerAccessPolicyMerge::Gateway gatewayOf(const messages::ServerAccessPolicy& p) {
    return {p.gateway_id() + 1, 999};
}

// The integrity id goes into the high half and the cipher id into the low half, giving 0x50051119.
const std::uint32_t APPLY = ActionWord::make(0x5005, 0x1119);

// Lives outside the tests because recordLine is a plain function and cannot capture a local
// variable. Its content outlasts a test, so clear it before recording.
std::vector<std::pair<spdlog::level::level_enum, std::string>> shownLines;

void recordLine(spdlog::level::level_enum level, const std::string& text, std::uint8_t) {
    shownLines.emplace_back(level, text);
}

TEST(ServerAccessPolicyMergeTest, FieldsKeysAndOrder) {
    // Given in descending order, so the ascending result can only come from the merge.
    std::vector<messages::ServerAccessPolicy> policies = {accessPolicy(3, APPLY), accessPolicy(1, APPLY)};
    messages::ServerAccessPolicyKeyMessage keys;
    addKey(keys, 1, "one");
    addKey(keys, 3, "three");
    addKey(keys, 9, "nobody");  // no such policy: ignored

    const auto result = ServerAccessPolicyMerge::merge(policies, keys, gatewayOf);
    ASSERT_EQ(result.policies.size(), 2u);
    EXPECT_TRUE(result.leftOut.empty());
    const auto& first = result.policies[0];  // ascending policy id
    EXPECT_EQ(first.first_spi(), 101u);
    EXPECT_EQ(first.server_ip(), 1u);
    EXPECT_EQ(first.server_subnet_mask(), 0xFFFFFFFFu);
    EXPECT_EQ(first.protocol(), 6u);
    EXPECT_EQ(first.ip_range_mode(), 1u);
    EXPECT_EQ(first.compression_status(), 1u);
    EXPECT_EQ(first.start_port(), 10u);
    EXPECT_EQ(first.end_port(), 20u);
    EXPECT_EQ(first.action_type(), APPLY);
    EXPECT_EQ(first.gateway_access_ip(), 11u);
    EXPECT_EQ(first.gateway_access_port(), 999u);
    // Short keys are padded with zeros to the slot size: 5 characters + 59 zeros = 64 bytes.
    EXPECT_EQ(first.input_hash_key(), "oneih" + std::string(59, '\0'));
    EXPECT_EQ(first.input_encryption_key(), "oneie" + std::string(59, '\0'));
    EXPECT_EQ(first.output_hash_key(), "oneoh" + std::string(59, '\0'));
    EXPECT_EQ(first.output_encryption_key(), std::string(64, 'o'));  // cut to the slot
    EXPECT_EQ(result.policies[1].first_spi(), 103u);
    EXPECT_EQ(result.policies[1].input_hash_key().substr(0, 7), "threeih");
}

// For a repeated id the last policy and the last key win, independently of each other, and only
// one entry comes out.
TEST(ServerAccessPolicyMergeTest, LaterEntriesReplaceEarlierOnes) {
    std::vector<messages::ServerAccessPolicy> policies = {accessPolicy(5, APPLY, 111), accessPolicy(5, APPLY, 222)};
    messages::ServerAccessPolicyKeyMessage keys;
    addKey(keys, 5, "old");
    addKey(keys, 5, "new");
    const auto result = ServerAccessPolicyMerge::merge(policies, keys, gatewayOf);
    ASSERT_EQ(result.policies.size(), 1u);
    EXPECT_EQ(result.policies[0].server_ip(), 222u);
    EXPECT_EQ(result.policies[0].input_hash_key().substr(0, 5), "newih");
}

TEST(ServerAccessPolicyMergeTest, ApplyPolicyWithoutKeysIsLeftOut) {
    // Only policy 1 needs keys and has none. Policy 2 shows that a key lets the same action
    // through, and policies 3 and 4 show that the other actions pass without one.
    std::vector<messages::ServerAccessPolicy> policies = {
        accessPolicy(1, APPLY), accessPolicy(2, APPLY), accessPolicy(3, ActionWord::FORWARD),
        accessPolicy(4, ActionWord::REJECT)};
    messages::ServerAccessPolicyKeyMessage keys;
    addKey(keys, 2, "two");
    shownLines.clear();
    setUserInterfaceLog(&recordLine);
    Loggable::fileUiMode();
    const auto result = ServerAccessPolicyMerge::merge(policies, keys, gatewayOf);
    // Unhook before the assertions, since a failing ASSERT leaves the function at once and would
    // leave recordLine installed for later tests.
    setUserInterfaceLog(nullptr);
    EXPECT_EQ(result.leftOut, std::vector<std::uint32_t>({1}));
    ASSERT_EQ(shownLines.size(), 1u);
    EXPECT_EQ(shownLines[0].first, spdlog::level::err);
    EXPECT_EQ(shownLines[0].second, "Server access policy [1] applies the tunnel but has no keys; it is left out.");
    ASSERT_EQ(result.policies.size(), 3u);
    EXPECT_EQ(result.policies[0].first_spi(), 102u);
    // Forward and reject need no keys: they go with zero slots.
    EXPECT_EQ(result.policies[1].action_type(), ActionWord::FORWARD);
    EXPECT_EQ(result.policies[1].input_hash_key(), std::string(64, '\0'));
    EXPECT_EQ(result.policies[2].action_type(), ActionWord::REJECT);
    EXPECT_EQ(result.policies[2].output_encryption_key(), std::string(64, '\0'));
}

}  // namespace
}  // namespace quilox
