// The policy files and the predefined-policy key file at their fixed paths: run in the
// sandbox's private /etc.
#include "policies/PredefinedPolicyKey.h"
#include "policies/tests/PolicyTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

using namespace policytest;

namespace {

// The policy files have fixed paths, so each test starts by removing both; the key file is left to
// the one test that uses it.
struct PolicyFilesTest : ::testing::Test {
    FakeHost host;
    PolicyLog log;

    void SetUp() override {
        // A skip raised in SetUp returns at once and keeps the test body from running, so without
        // the variable neither the removals below nor a test's writes touch the machine's real
        // /etc.
        if (std::getenv("QUILOX_SANDBOX") == nullptr) {
            GTEST_SKIP() << "needs the sandbox's private /etc";
        }
        std::remove("/etc/xant/HSPAD.txt");
        std::remove("/etc/xant/GSPAD.txt");
    }

    // The temporary stream is closed at the end of its statement, so the text is on file before
    // the mode changes. The mode is set by chmod because the umask would otherwise have a say in
    // it. A failed assertion here leaves only this helper, not the calling test.
    static void write(const std::string& path, const std::string& text, mode_t mode = 0600) {
        std::ofstream(path, std::ios::trunc) << text;
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    }
};

TEST_F(PolicyFilesTest, HostAndGeneralFiles) {
    // The third line has the prefix length 99. It is refused with its line number, while the two
    // lines before it still load, one into each host list.
    write("/etc/xant/HSPAD.txt",
          "prax_spad 0 in me/32 10.0.0.0/8 6 0-0 0-0 0.0.0.0 forward 0 0 0\n"
          "prax_spad 0 out me/32 10.0.0.0/8 6 0-0 0-0 0.0.0.0 forward 0 0 0\n"
          "prax_spad 0 out me/32 10.0.0.0/99 6\n");
    write("/etc/xant/GSPAD.txt", "prax_spad 0 out 0.0.0.0/0 0.0.0.0/0 0 0-0 0-0 0.0.0.0 reject 0 0 0\n");
    CPolicyLists lists(host);
    lists.ReadGHSPAD();
    EXPECT_EQ(lists.list(PolicyList::HostInbound).size(), 1u);
    EXPECT_EQ(lists.list(PolicyList::HostOutbound).size(), 1u);
    EXPECT_TRUE(lists.list(PolicyList::GeneralInbound).empty());
    ASSERT_EQ(lists.list(PolicyList::GeneralOutbound).size(), 1u);
    EXPECT_EQ(lists.list(PolicyList::GeneralOutbound)[0]->action, ACTION_REJECT);
    EXPECT_TRUE(log.has("Load server assign policy list by system."));
    EXPECT_TRUE(log.has("Policy line 3 refused"));
    // The general file exists, so the fallback that forwards everything must not have been added.
    EXPECT_FALSE(log.has("Default Rule is Forward"));
}

TEST_F(PolicyFilesTest, WithoutTheGeneralFileEverythingIsForwarded) {
    CPolicyLists lists(host);
    lists.ReadGHSPAD();
    EXPECT_TRUE(log.has("Client Side: Default Rule is Forward"));
    EXPECT_TRUE(lists.list(PolicyList::HostInbound).empty());
    ASSERT_EQ(lists.list(PolicyList::GeneralInbound).size(), 1u);
    ASSERT_EQ(lists.list(PolicyList::GeneralOutbound).size(), 1u);
    // The arguments are source, destination, protocol, source port and destination port.
    const CPacketFormat any = packet("8.8.8.8", "192.168.1.10", 17, 53, 40000);
    EXPECT_EQ(lists.findISPAD(any)->action, ACTION_FORWARD);
    EXPECT_EQ(lists.findOSPAD(any)->action, ACTION_FORWARD);
    // The type shows that the answer came from the fallback entry of the right direction.
    EXPECT_EQ(lists.findISPAD(any)->type, SPAD_GENERAL_INBOUND);
    EXPECT_EQ(lists.findOSPAD(any)->type, SPAD_GENERAL_OUTBOUND);
}

TEST_F(PolicyFilesTest, PredefinedPolicyKeyFile) {
    const std::string path = PREDEFINED_POLICY_KEY_FILE;
    struct Row {
        const char* text;
        mode_t mode;
        bool ok;
        const char* reason;
    };
    // Letter case and surrounding blanks do not matter, and mode 0400 is as good as 0600. A single
    // bit for group or others is enough for a refusal, as are one wrong digit, 34 digits or 16.
    const Row rows[] = {
        {"00112233445566778899AABBCCDDEEFF\n", 0600, true, ""},
        {"  00112233445566778899aabbccddeeff  ", 0400, true, ""},
        {"00112233445566778899aabbccddeeff\n", 0640, false, "owned by root with no access for group or others"},
        {"00112233445566778899aabbccddeeff\n", 0604, false, "owned by root with no access"},
        {"00112233445566778899aabbccddeegg\n", 0600, false, "does not hold a key of 32 hexadecimal digits"},
        {"00112233445566778899aabbccddeeff00\n", 0600, false, "does not hold a key"},
        {"0011223344556677\n", 0600, false, "does not hold a key"},
        {"", 0600, false, "does not hold a key"},
    };
    for (const Row& row : rows) {
        write(path, row.text, row.mode);
        std::string reason;
        const auto key = readPredefinedPolicyKey(path, reason);
        EXPECT_EQ(key.has_value(), row.ok) << row.text;
        EXPECT_NE(reason.find(row.reason), std::string::npos) << reason;
        // A reason goes to people and logs, so it must not quote the file. The ten digits searched
        // for begin the key text of each row that has one.
        EXPECT_EQ(reason.find("0011223344"), std::string::npos) << reason;
        if (key) {
            EXPECT_EQ((*key)[0], 0x00);
            EXPECT_EQ((*key)[15], 0xff);
        }
    }
    std::remove(path.c_str());
    std::string reason;
    EXPECT_FALSE(readPredefinedPolicyKey(path, reason));
    EXPECT_NE(reason.find("cannot be opened"), std::string::npos);
    // A link is not followed.
    write("/etc/xant/real.key", "00112233445566778899aabbccddeeff", 0600);
    // The link's target holds a well-formed key with mode 0600, so the link itself is what gets
    // refused. The old key file had to be removed first, since symlink fails on an existing name.
    ASSERT_EQ(symlink("/etc/xant/real.key", path.c_str()), 0);
    EXPECT_FALSE(readPredefinedPolicyKey(path, reason));
    std::remove(path.c_str());
}

TEST(PredefinedPolicyKeyTest, Texts) {
    // The first text mixes both letter cases. The second is one digit short; the last two are 32
    // characters long, so a check of the length alone would let the blank and the "x" through.
    EXPECT_TRUE(parsePredefinedPolicyKey("0123456789abcdefABCDEF0123456789"));
    EXPECT_FALSE(parsePredefinedPolicyKey("0123456789abcdefABCDEF012345678"));
    EXPECT_FALSE(parsePredefinedPolicyKey("0123456789abcdefABCDEF01234567 9"));
    EXPECT_FALSE(parsePredefinedPolicyKey("0x23456789abcdefABCDEF0123456789"));
}

}  // namespace
