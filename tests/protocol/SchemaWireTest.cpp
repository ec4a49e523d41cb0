// Known wire encodings of the schemas' messages, checked in both directions.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <google/protobuf/stubs/logging.h>

#include "client.pb.h"
#include "messages.pb.h"
#include "prax_c.pb.h"

namespace {

using google::protobuf::Message;
namespace msg = quilox::messages;
namespace prax = quilox::prax_c_messages;
namespace cli = quilox::client_messages;

std::string fromHex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string toHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

void setVersion(msg::Version* v, uint32_t major, uint32_t minor, uint32_t release, uint32_t revision)
{
    v->set_major(major);
    v->set_minor(minor);
    v->set_release(release);
    v->set_revision(revision);
}

struct KnownAnswer {
    const char* name;
    std::function<std::unique_ptr<Message>()> build;
    const char* hex;
};

const std::vector<KnownAnswer>& knownAnswers()
{
    static const std::vector<KnownAnswer> cases = {
        {"client version", [] {
             auto m = std::make_unique<msg::Version>();
             setVersion(m.get(), 6, 10, 1, 42544);
             return m;
         }, "0806100a180120b0cc02"},
        {"default client info is an empty body", [] { return std::make_unique<msg::ClientInfo>(); }, ""},
        {"set but empty sub-messages are written", [] {
             auto m = std::make_unique<msg::ClientInfo>();
             m->mutable_os_version();
             setVersion(m->mutable_client_version(), 6, 10, 1, 42544);
             return m;
         }, "12004a0a0806100a180120b0cc02"},
        {"chosen SMS_OTP method is an empty body", [] {
             auto m = std::make_unique<msg::MfaTypeRequest>();
             m->set_type(msg::SMS_OTP);
             return m;
         }, ""},
        {"offered methods are packed", [] {
             auto m = std::make_unique<msg::MfaTypeRequest>();
             m->add_types(msg::PUSH);
             m->add_types(msg::TOTP);
             m->add_types(msg::QR_CODE);
             return m;
         }, "1203010203"},
        {"certificate message 2 skips field 3", [] {
             auto m = std::make_unique<msg::AsymmetricAuthenticationMessage2>();
             std::string nonce;
             for (char c = 0; c < 16; ++c)
                 nonce.push_back(c);
             m->set_server_nonce(nonce);
             setVersion(m->mutable_server_version(), 1, 2, 3, 4);
             return m;
         }, "0a10000102030405060708090a0b0c0d0e0f2208080110021803" "2004"},
        {"action word sha1 with zelk2fast", [] {
             auto m = std::make_unique<msg::ServerAccessPolicy>();
             m->set_action_type(1342509337u);
             return m;
         }, "3899a2948005"},
        {"keep-alive with full-width id", [] {
             auto m = std::make_unique<msg::KeepAliveMessage>();
             m->set_id(0xFFFFFFFFu);
             m->set_user_hmac(std::string(16, '\xAB'));
             return m;
         }, "08ffffffff0f1210abababababababababababababababab"},
        {"no-agent health-check response", [] {
             auto m = std::make_unique<msg::HealthCheckResponse>();
             m->set_id(0xFFFFFFFFu);
             m->set_response("x");
             return m;
         }, "08ffffffff0f1a0178"},
        {"gateway ports are packed", [] {
             auto m = std::make_unique<prax::GatewaysPredefinedPoliciesRequest>();
             m->add_port(893);
             m->add_port(1999);
             return m;
         }, "0a04fd06cf0f"},
        {"policies request with only must_restart", [] {
             auto m = std::make_unique<prax::PoliciesRequest>();
             m->set_must_restart(true);
             return m;
         }, "2801"},
        {"disconnect request", [] {
             auto m = std::make_unique<cli::DisconnectRequest>();
             m->set_zone_number(300);
             m->set_client_message("\xC3\xA9");
             return m;
         }, "08ac021202c3a9"},
    };
    return cases;
}

TEST(QuiloxProtoWire, KnownAnswersSerialiseAndParse)
{
    for (const auto& c : knownAnswers()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Message> built = c.build();
        std::string body(built->ByteSizeLong(), '\0');
        ASSERT_TRUE(built->SerializeToArray(body.data(), static_cast<int>(body.size())));
        EXPECT_EQ(toHex(body), c.hex);

        std::unique_ptr<Message> parsed(built->New());
        const std::string wire = fromHex(c.hex);
        ASSERT_TRUE(parsed->ParseFromArray(wire.data(), static_cast<int>(wire.size())));
        EXPECT_EQ(parsed->SerializeAsString(), built->SerializeAsString());
    }
}

TEST(QuiloxProtoWire, ParsedFieldsHoldTheirValues)
{
    msg::Version v;
    const std::string wire = fromHex("0806100a180120b0cc02");
    ASSERT_TRUE(v.ParseFromArray(wire.data(), static_cast<int>(wire.size())));
    EXPECT_EQ(v.major(), 6u);
    EXPECT_EQ(v.minor(), 10u);
    EXPECT_EQ(v.release(), 1u);
    EXPECT_EQ(v.revision(), 42544u);

    // An absent sub-message reads as its default instance.
    prax::PoliciesRequest request;
    EXPECT_FALSE(request.has_modern_policies());
    EXPECT_EQ(request.modern_policies().modern_policies_size(), 0);
    EXPECT_EQ(request.client_connection_info().user_id(), 0u);
}

TEST(QuiloxProtoWire, BadBodiesFailToParse)
{
    struct Case {
        const char* name;
        std::unique_ptr<Message> message;
        const char* hex;
    };
    std::vector<Case> cases;
    cases.push_back({"host_name not UTF-8", std::make_unique<msg::ClientInfo>(), "2201ff"});
    cases.push_back({"policy_name cut inside a character", std::make_unique<msg::ModernPolicy>(), "1201c3"});
    cases.push_back({"truncated varint", std::make_unique<msg::Version>(), "08"});
    cases.push_back({"length beyond the body", std::make_unique<msg::KeepAliveMessage>(), "121041"});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wire = fromHex(c.hex);
        EXPECT_FALSE(c.message->ParseFromArray(wire.data(), static_cast<int>(wire.size())));
    }
    // bytes fields carry any octets.
    msg::KeepAliveMessage keepAlive;
    const std::string raw = fromHex("1202ff00");
    ASSERT_TRUE(keepAlive.ParseFromArray(raw.data(), static_cast<int>(raw.size())));
    EXPECT_EQ(keepAlive.user_hmac(), std::string("\xFF\x00", 2));
}

std::vector<std::string> capturedLog;

void captureLog(google::protobuf::LogLevel, const char*, int, const std::string& message)
{
    capturedLog.push_back(message);
}

TEST(QuiloxProtoWire, InvalidUtf8IsWrittenAndLoggedByFieldName)
{
    msg::ClientInfo info;
    info.set_host_name("\xFF");
    capturedLog.clear();
    google::protobuf::LogHandler* previous = google::protobuf::SetLogHandler(&captureLog);
    std::string body(info.ByteSizeLong(), '\0');
    const bool written = info.SerializeToArray(body.data(), static_cast<int>(body.size()));
    google::protobuf::SetLogHandler(previous);

    EXPECT_TRUE(written);
    EXPECT_EQ(toHex(body), "2201ff");
    ASSERT_EQ(capturedLog.size(), 1u);
    EXPECT_NE(capturedLog[0].find("quilox.messages.ClientInfo.host_name"), std::string::npos);
}

TEST(QuiloxProtoWire, UnknownFieldsAreKept)
{
    const char* bodies[] = {
        "08062807",          // varint field 5
        "08063a03616263",    // length-delimited field 7
        "0806fd0101020304",  // fixed32 field 31
    };
    for (const char* hex : bodies) {
        SCOPED_TRACE(hex);
        msg::Version v;
        const std::string wire = fromHex(hex);
        ASSERT_TRUE(v.ParseFromArray(wire.data(), static_cast<int>(wire.size())));
        EXPECT_EQ(v.major(), 6u);
        EXPECT_EQ(toHex(v.SerializeAsString()), hex);
    }
}

}  // namespace
