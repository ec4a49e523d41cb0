#include "Grpc/PeerNameCheck.h"

#include <gtest/gtest.h>

#include <map>

namespace {

class EmptyIterator : public grpc::AuthPropertyIterator {
public:
    EmptyIterator() = default;
};

// An auth context as gRPC's TLS transport fills it, reduced to what the check reads.
class FakeAuthContext : public grpc::AuthContext {
public:
    FakeAuthContext(bool authenticated, std::vector<std::string> commonNames)
        : authenticated_(authenticated), commonNames_(std::move(commonNames)) {}
    bool IsPeerAuthenticated() const override { return authenticated_; }
    std::vector<grpc::string_ref> GetPeerIdentity() const override { return {}; }
    std::string GetPeerIdentityPropertyName() const override { return "x509_subject_alternative_name"; }
    std::vector<grpc::string_ref> FindPropertyValues(const std::string& name) const override {
        std::vector<grpc::string_ref> values;
        if (name == "x509_common_name") {
            for (const auto& n : commonNames_) values.emplace_back(n);
        } else if (name == "x509_subject_alternative_name") {
            values.emplace_back(san_);
        }
        return values;
    }
    grpc::AuthPropertyIterator begin() const override { return EmptyIterator(); }
    grpc::AuthPropertyIterator end() const override { return EmptyIterator(); }
    void AddProperty(const std::string&, const grpc::string_ref&) override {}
    bool SetPeerIdentityPropertyName(const std::string&) override { return false; }

private:
    bool authenticated_;
    std::vector<std::string> commonNames_;
    std::string san_ = "client_send";
};

TEST(PeerNameCheck, AcceptsOnlyAnAuthenticatedPeerWithExactlyOneAllowedCommonName) {
    struct Case {
        const char* label;
        bool authenticated;
        std::vector<std::string> commonNames;
        bool allowed;
    };
    const Case cases[] = {
        {"allowed name", true, {"client_send"}, true},
        {"second allowed name", true, {"ops-console"}, true},
        {"not authenticated", false, {"client_send"}, false},
        {"no common name (alternative name alone does not count)", true, {}, false},
        {"two common names", true, {"client_send", "client_send"}, false},
        {"other letter case", true, {"Client_Send"}, false},
        {"prefix of an allowed name", true, {"client_sen"}, false},
        {"allowed name with a suffix", true, {"client_send2"}, false},
        {"empty name", true, {""}, false},
        {"name with an embedded NUL", true, {std::string("client_send\0x", 13)}, false},
    };
    quilox::PeerNameCheck check({"client_send", "ops-console"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeAuthContext context(c.authenticated, c.commonNames);
        EXPECT_EQ(c.allowed, check.allows(context));
        const grpc::Status status = check.Process({}, &context, nullptr, nullptr);
        EXPECT_EQ(c.allowed ? grpc::StatusCode::OK : grpc::StatusCode::UNAUTHENTICATED, status.error_code());
    }
}

TEST(PeerNameCheck, EmptyListAllowsNobody) {
    quilox::PeerNameCheck check({});
    FakeAuthContext context(true, {""});
    EXPECT_FALSE(check.allows(context));
    EXPECT_EQ(grpc::StatusCode::UNAUTHENTICATED, check.Process({}, nullptr, nullptr, nullptr).error_code());
}

}  // namespace
