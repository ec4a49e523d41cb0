/*
 * Exchanges APDUs with a simulated token over HID and checks both directions: the reports that
 * went out, read back from the simulator's log, and the answers that came in. The fixture opens
 * node 0 before a test body runs, and send() carries a single exchange over that port. Tests shape
 * the token's behaviour with sim.control before the call under test, so the order of control and
 * send matters. Opening, listing and port sizes are checked against SimHidrawSys, whose sets and
 * attribute text decide how a node looks at the moment it is opened.
 */
#include "Brix3Sim.h"
#include "transport/Brix3HID.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace {

using namespace Brix3;
using Brix3Test::Simulator;
using Brix3Test::SimHidrawSys;

class Brix3Transport : public ::testing::Test
{
protected:
    // Node 0 is the one the fixture opens; node 1 serves the tests on larger reports and on
    // foreign nodes.
    Simulator sim{{"0", "1:big"}};
    SimHidrawSys sys;
    PortPtr port;

    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so tests may use port without
        // checking it.
        ASSERT_EQ(Brix3HID_OpenDeviceByName(sys, sim.dir(), sim.node(0), port), 0);
        port->readTimeoutMs = 2000;
        // Reading the log also empties it, so what the open left there is dropped and a test
        // counts only its own reports.
        sim.log();
    }

    // Sends one APDU; the status and the response.
    int send(const std::vector<unsigned char>& apdu, std::vector<unsigned char>& response, std::size_t capacity = 4096)
    {
        // length goes in as the room available and comes back as the bytes received, status word
        // included. After a failure the response is emptied, so a test cannot mistake the zero
        // filling for an answer.
        response.assign(capacity, 0);
        std::size_t length = capacity;
        const int status = Brix3HID_SendAPDU(port.get(), apdu.data(), apdu.size(), response.data(), &length);
        response.resize(status == 0 ? length : 0);
        return status;
    }

    // GET CHALLENGE: the card returns that many random bytes and a two-byte status, so 8 gives 10
    // bytes. A length of 0 stands for 256 in a short APDU.
    static std::vector<unsigned char> challenge(unsigned char length)
    {
        return {0x00, 0x84, 0x00, 0x00, length};
    }
};

// Checks the header of each output report: byte 2 is the fragment's number from 1, byte 3 the
// number of fragments, byte 4 the payload length. For 60 bytes the two reports carry 1, 2, 55 and
// 2, 2, 5.
TEST_F(Brix3Transport, FragmentsCarryCountsLengthsAndSums)
{
    // A 55-byte APDU fills one fragment exactly and ends with an empty one; 60 bytes spill 5.
    for (const auto& [size, lengths] : std::vector<std::pair<std::size_t, std::vector<int>>>{
             {55, {55, 0}}, {60, {55, 5}}, {4, {4}}}) {
        std::vector<unsigned char> apdu(size, 0x5A);
        apdu[0] = 0x00;
        apdu[1] = 0xB0;  // a read the card answers whatever the length
        std::vector<unsigned char> response;
        send(apdu, response);
        const auto log = sim.log();
        const auto reports = Simulator::entries(log, "report");
        ASSERT_EQ(reports.size(), lengths.size()) << size;
        for (std::size_t i = 0; i < reports.size(); ++i) {
            const auto bytes = Brix3Test::unhex(reports[i]);
            ASSERT_EQ(bytes.size(), 65u);
            EXPECT_EQ(bytes[1], 0xF0);
            EXPECT_EQ(bytes[2], i + 1);
            EXPECT_EQ(bytes[3], lengths.size());
            EXPECT_EQ(bytes[4], lengths[i]);
        }
        // The simulator drops reports whose sum is wrong and records it.
        EXPECT_EQ(log.dump().find("bad_sum"), std::string::npos);
        // One log entry equal to the input shows that the fragments were joined again in order,
        // with nothing lost or added.
        ASSERT_EQ(Simulator::entries(log, "apdu").size(), 1u);
        EXPECT_EQ(Simulator::entries(log, "apdu")[0], Brix3Test::hex(apdu.data(), apdu.size()));
    }
}

TEST_F(Brix3Transport, LongResponseSpansReports)
{
    std::vector<unsigned char> response;
    // 98 random bytes and the status: 100 bytes over two 64-byte reports.
    ASSERT_EQ(send(challenge(98), response), 0);
    ASSERT_EQ(response.size(), 100u);
    EXPECT_EQ(response[98], 0x90);
    EXPECT_EQ(response[99], 0x00);
    // Length 0 asks for 256 bytes, and the status makes it 258.
    ASSERT_EQ(send(challenge(0), response), 0);
    EXPECT_EQ(response.size(), 258u);
}

TEST_F(Brix3Transport, LeftoverStaleForeignAndShortReportsDoNotAnswer)
{
    std::vector<unsigned char> response;
    ASSERT_EQ(send(challenge(8), response), 0);
    // Replies are matched to commands by a four-byte id, so a believable stale reply needs the id
    // of the command just answered.
    const auto last = sim.control({{"op", "last_id"}})["id"].get<std::uint32_t>();
    unsigned char id[4];
    for (int i = 0; i < 4; ++i) {
        // The id travels lowest byte first: 0x11223344 becomes 44 33 22 11.
        id[i] = static_cast<unsigned char>(last >> (8 * i));
    }
    // A leftover reply of the last command waits in the queue: an 8-byte answer 90 00.
    std::string stale = Brix3Test::hex(id, 4) + "0200" + "9000" + std::string(112, '0');
    // The stale report is a full 64 bytes: 4 of id, 2 of length (02 00, lowest byte first), 2 of
    // status and 56 zeros written as 112 digits.
    sim.control({{"op", "push"}, {"reports", {stale}}});
    // Before the next reply: the stale one again, a foreign one, 3- and 6-byte reports.
    sim.control({{"op", "inject"},
                 {"reports", {stale, "11223344" + std::string("0200" "6a82") + std::string(112, '0'), "aabbcc",
                              "00000000ff00"}}});
    // Asking for 16 bytes tells the replies apart: the real one has 18 bytes, while a stale or
    // foreign one would give 2.
    ASSERT_EQ(send(challenge(16), response), 0);
    EXPECT_EQ(response.size(), 18u);
}

TEST_F(Brix3Transport, AnnouncedLengthBeyondAssemblyOrCapacityIsRefused)
{
    std::vector<unsigned char> response;
    // The announced 5000 bytes exceed even the 4096 that send() offers. The second call fails on
    // an honest reply instead: 8 bytes and the status need 10, one more than the 9 given.
    sim.control({{"op", "mangle"}, {"values", {{"length", 5000}}}});
    EXPECT_EQ(send(challenge(8), response), EMSGSIZE);
    EXPECT_EQ(send(challenge(8), response, 9), EMSGSIZE);
    // The port stays usable: the next command's reply is found among the leftovers.
    EXPECT_EQ(send(challenge(8), response), 0);
    EXPECT_EQ(response.size(), 10u);
}

TEST_F(Brix3Transport, ExecutionStateProbe)
{
    // The probe returns 0 when the token is ready and 1 when it is busy.
    EXPECT_EQ(Brix3HID_SendExecutionStateCommand(*port), 0);
    const auto reports = Simulator::entries(sim.log(), "report");
    ASSERT_FALSE(reports.empty());
    const auto first = Brix3Test::unhex(reports[0]);
    // Byte 1 sets the probe apart from APDU fragments, which carry 0xF0 there.
    EXPECT_EQ(first[1], 6);
    sim.control({{"op", "set"}, {"values", {{"busy", true}}}});
    EXPECT_EQ(Brix3HID_SendExecutionStateCommand(*port), 1);
    // A silent token: no answer within the allowance.
    sim.control({{"op", "unplug"}, {"node", 0}});
    EXPECT_NE(Brix3HID_SendExecutionStateCommand(*port), 0);
}

TEST_F(Brix3Transport, ReportSizesFollowTheDescriptorAndUsbAttributes)
{
    EXPECT_EQ(port->outputLength, 65u);
    EXPECT_EQ(port->inputLength, 65u);
    // From here on node 1 shows the vendor descriptor, and its sizes then depend on the USB
    // attributes; node 0 keeps 65 and 65.
    sys.vendorDescriptor.insert(sim.node(1));
    for (const auto& [attributes, output, input] :
         std::vector<std::tuple<std::string, unsigned, unsigned>>{{"c0\n", 128, 129}, {"80", 64, 65}, {"", 128, 129}}) {
        // The attributes must be in place before the open, as the sizes are read from the port it
        // returns. With 80 the output is 64 bytes, with c0 it is 128, and the input is one byte
        // longer each time.
        sys.attributes = attributes;
        PortPtr big;
        ASSERT_EQ(Brix3HID_OpenDeviceByName(sys, sim.dir(), sim.node(1), big), 0);
        EXPECT_EQ(big->outputLength, output);
        EXPECT_EQ(big->inputLength, input);
    }
    sys.attributes = "c0";
    PortPtr big;
    ASSERT_EQ(Brix3HID_OpenDeviceByName(sys, sim.dir(), sim.node(1), big), 0);
    big->readTimeoutMs = 2000;
    std::vector<unsigned char> response(4096);
    std::size_t length = response.size();
    // The 202-byte answer is longer than one 129-byte input report, so joining is exercised at the
    // larger size too.
    const auto apdu = challenge(200);
    ASSERT_EQ(Brix3HID_SendAPDU(big.get(), apdu.data(), apdu.size(), response.data(), &length), 0);
    EXPECT_EQ(length, 202u);
}

TEST_F(Brix3Transport, OpenRefusesOtherPathsAndForeignNodes)
{
    PortPtr other;
    // A name that is not a hidraw node is a bad argument, while a well-formed name with no node
    // behind it gives -1.
    EXPECT_EQ(Brix3HID_OpenDeviceByName(sys, sim.dir(), sim.dir() + "/event3", other), kHidBadArgument);
    EXPECT_EQ(Brix3HID_OpenDeviceByName(sys, sim.dir(), sim.dir() + "/hidraw7", other), -1);
    sys.foreign.insert(sim.node(1));
    EXPECT_EQ(Brix3HID_OpenDeviceByName(sys, sim.dir(), sim.node(1), other), kHidNotToken);
    EXPECT_FALSE(other);
    EXPECT_EQ(Brix3HID_EnumModules(sys, sim.dir()), std::vector<std::string>{sim.node(0)});
    EXPECT_EQ(Brix3HID_IsOpen(nullptr), kHidNoPort);
    // By number: an open port is closed and replaced; a missing node, a foreign one, a negative number.
    PortPtr byNumber;
    ASSERT_EQ(Brix3HID_OpenDeviceByIndex(sys, sim.dir(), 0, byNumber), 0);
    // A weak pointer sees the port without keeping it alive, so it expires only when byNumber and
    // any other owner have let go.
    const std::weak_ptr<Brix3HID_Port> first = byNumber;
    sys.foreign.clear();
    // The trailing slash must not show in the stored path, which is compared with node(1) next.
    ASSERT_EQ(Brix3HID_OpenDeviceByIndex(sys, sim.dir() + "/", 1, byNumber), 0);
    EXPECT_EQ(byNumber->path, sim.node(1));
    EXPECT_EQ(Brix3HID_IsOpen(byNumber.get()), 1);
    EXPECT_TRUE(first.expired()) << "the port of node 0 was closed";
    EXPECT_EQ(Brix3HID_OpenDeviceByIndex(sys, sim.dir(), 7, byNumber), -1);
    // A failed open leaves the handle empty even though it held a working port before the call.
    EXPECT_FALSE(byNumber);
    EXPECT_EQ(Brix3HID_OpenDeviceByIndex(sys, sim.dir(), -1, byNumber), kHidBadArgument);
    sys.foreign.insert(sim.node(1));
    EXPECT_EQ(Brix3HID_OpenDeviceByIndex(sys, sim.dir(), 1, byNumber), kHidNotToken);
    EXPECT_FALSE(byNumber);
    std::vector<unsigned char> response(16);
    std::size_t length = response.size();
    EXPECT_EQ(Brix3HID_SendAPDU(port.get(), nullptr, 4, response.data(), &length), kHidBadArgument);
}

TEST_F(Brix3Transport, CancelWakesABlockedRead)
{
    // A negative timeout sets no limit, so with a silent token it is the cancel that ends the
    // read. The 50 ms give send() time to block first.
    port->readTimeoutMs = -1;
    sim.control({{"op", "mangle"}, {"values", {{"silent", true}}}});
    std::thread canceller([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        port->cancel();
    });
    std::vector<unsigned char> response;
    EXPECT_EQ(send(challenge(8), response), ECANCELED);
    // The thread uses the fixture through this, and destroying a joinable std::thread ends the
    // program. The check above is an EXPECT so that the join is reached even when it fails.
    canceller.join();
}

} // namespace
