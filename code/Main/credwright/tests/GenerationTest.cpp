#include "CertificateHandler.h"
#include "CredentialHandler.h"
#include "CredwrightApp.h"
#include "KeyHandler.h"

#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace {

using namespace credwright;
namespace fs = std::filesystem;

class Generation : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ca_ = new Credential(CredentialHandler::generateCA("Test CA", 2048, 86400));
    }
    static void TearDownTestSuite() {
        delete ca_;
        ca_ = nullptr;
    }
    // dir_ does not exist yet: it lies in a fresh scratch folder of its own.
    void SetUp() override {
        fs::create_directories(CREDWRIGHT_TEST_SCRATCH);
        std::string pattern = std::string(CREDWRIGHT_TEST_SCRATCH) + "/gen-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        scratch_ = pattern;
        dir_ = scratch_ / "out";
    }
    void TearDown() override {
        if (!scratch_.empty()) fs::remove_all(scratch_);
    }

    static std::string readFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static mode_t modeOf(const fs::path& path) {
        struct stat st {};
        EXPECT_EQ(0, stat(path.c_str(), &st));
        return st.st_mode & 07777;
    }
    static CertificatePtr loadCertificate(const fs::path& path) {
        BIO* bio = BIO_new_file(path.c_str(), "r");
        X509* x = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
        BIO_free(bio);
        return CertificatePtr(x);
    }
    static KeyPtr loadKey(const fs::path& path) {
        BIO* bio = BIO_new_file(path.c_str(), "r");
        EVP_PKEY* k = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
        BIO_free(bio);
        return KeyPtr(k);
    }
    // Verifies the leaf against the CA for a TLS purpose and the address 127.0.0.1.
    static bool verifies(X509* leaf, X509* ca, int purpose) {
        X509_STORE* store = X509_STORE_new();
        X509_STORE_add_cert(store, ca);
        X509_STORE_CTX* ctx = X509_STORE_CTX_new();
        X509_STORE_CTX_init(ctx, store, leaf, nullptr);
        X509_STORE_CTX_set_purpose(ctx, purpose);
        X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx);
        X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_X509_STRICT);
        X509_VERIFY_PARAM_set1_ip_asc(param, "127.0.0.1");
        const bool ok = X509_verify_cert(ctx) == 1;
        X509_STORE_CTX_free(ctx);
        X509_STORE_free(store);
        return ok;
    }

    fs::path scratch_;
    fs::path dir_;
    static Credential* ca_;
};
Credential* Generation::ca_ = nullptr;

TEST_F(Generation, LeafVerifiesAgainstTheCaAsTlsServerAndClientFor127001) {
    Credential leaf = CredentialHandler::generate("side", 2048, 3600, *ca_);
    EXPECT_TRUE(verifies(leaf.certificate.get(), ca_->certificate.get(), X509_PURPOSE_SSL_SERVER));
    EXPECT_TRUE(verifies(leaf.certificate.get(), ca_->certificate.get(), X509_PURPOSE_SSL_CLIENT));
    EXPECT_EQ(1, X509_check_private_key(leaf.certificate.get(), leaf.key.get()));
    EXPECT_EQ(1, X509_check_ip_asc(leaf.certificate.get(), "127.0.0.1", 0));
    EXPECT_NE(1, X509_check_ip_asc(leaf.certificate.get(), "127.0.0.2", 0));

    Credential other = CredentialHandler::generateCA("Test CA", 2048, 3600);
    EXPECT_FALSE(verifies(leaf.certificate.get(), other.certificate.get(), X509_PURPOSE_SSL_SERVER));
}

TEST_F(Generation, SerialsArePositiveSixtyFourBitNumbersThatDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        CertificatePtr cert = CertificateHandler::generate(ca_->key.get(), "x", 60, *ca_);
        BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert.get()), nullptr);
        EXPECT_EQ(64, BN_num_bits(serial));
        EXPECT_FALSE(BN_is_negative(serial));
        char* hex = BN_bn2hex(serial);
        seen.insert(hex);
        OPENSSL_free(hex);
        BN_free(serial);
    }
    EXPECT_EQ(4u, seen.size());
}

TEST_F(Generation, ValidityRunsFromNowForTheGivenSeconds) {
    const long seconds = 36500L * 86400;
    const time_t before = time(nullptr);
    CertificatePtr cert = CertificateHandler::generateCA(ca_->key.get(), "CA", seconds);
    const time_t after = time(nullptr);
    int days = 0, secs = 0;
    ASN1_TIME* start = ASN1_TIME_new();
    ASN1_TIME_set(start, before);
    ASSERT_EQ(1, ASN1_TIME_diff(&days, &secs, start, X509_get0_notBefore(cert.get())));
    EXPECT_LE(0, days * 86400L + secs);
    EXPECT_GE(after - before, days * 86400L + secs);
    ASSERT_EQ(1, ASN1_TIME_diff(&days, &secs, X509_get0_notBefore(cert.get()), X509_get0_notAfter(cert.get())));
    EXPECT_EQ(seconds, days * 86400L + secs);
    ASN1_TIME_free(start);
}

TEST_F(Generation, SaveCreatesMissingParentsAndWritesOwnerOnlyPkcs8Keys) {
    const fs::path out = dir_ / "a" / "b" / "c";
    CredentialHandler::save(*ca_, out, "ca");
    EXPECT_EQ(0600u, modeOf(out / "ca.key"));
    EXPECT_EQ(0644u, modeOf(out / "ca.crt"));
    EXPECT_EQ(0u, readFile(out / "ca.key").rfind("-----BEGIN PRIVATE KEY-----\n", 0));
    EXPECT_EQ(0u, readFile(out / "ca.crt").rfind("-----BEGIN CERTIFICATE-----\n", 0));
    KeyPtr key = loadKey(out / "ca.key");
    CertificatePtr cert = loadCertificate(out / "ca.crt");
    ASSERT_TRUE(key && cert);
    EXPECT_EQ(1, X509_check_private_key(cert.get(), key.get()));
    EXPECT_EQ(0, X509_cmp(cert.get(), ca_->certificate.get()));
    EXPECT_EQ(2u, static_cast<std::size_t>(std::distance(fs::directory_iterator(out), fs::directory_iterator())));
}

TEST_F(Generation, SavingOverAnExistingCredentialReplacesBothFilesAndTightensTheKeyMode) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / "side.key") << "old key";
    std::ofstream(dir_ / "side.crt") << "old certificate";
    fs::permissions(dir_ / "side.key", fs::perms(0644));
    Credential leaf = CredentialHandler::generate("side", 2048, 60, *ca_);
    CredentialHandler::save(leaf, dir_, "side");
    EXPECT_EQ(0600u, modeOf(dir_ / "side.key"));
    KeyPtr key = loadKey(dir_ / "side.key");
    CertificatePtr cert = loadCertificate(dir_ / "side.crt");
    ASSERT_TRUE(key && cert);
    EXPECT_EQ(1, X509_check_private_key(leaf.certificate.get(), key.get()));
    EXPECT_EQ(0, X509_cmp(cert.get(), leaf.certificate.get()));
}

TEST_F(Generation, FailuresCarryTheirMessages) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / "file") << "x";
    fs::create_directories(dir_ / "taken.key");
    Credential empty;
    const std::string keyPath = (dir_ / "taken.key").string();
    const std::string missingFolder = (dir_ / "nowhere").string();
    struct Case {
        const char* label;
        std::function<void()> action;
        std::string message;
    };
    const Case cases[] = {
        {"output folder under a file",
         [&] { CredentialHandler::save(*ca_, dir_ / "file" / "sub", "x"); },
         "Failed to create '" + (dir_ / "file" / "sub").string() + "' directory: Not a directory"},
        {"key path is a folder", [&] { KeyHandler::save(ca_->key.get(), keyPath); },
         "Failed to create file '" + keyPath + "' to save key."},
        {"certificate in a missing folder",
         [&] { CertificateHandler::save(ca_->certificate.get(), missingFolder + "/x.crt"); },
         "Failed to create file '" + missingFolder + "/x.crt' to save certificate."},
        {"CA without key", [&] { CertificateHandler::generateCA(nullptr, "x", 60); },
         "CA key is null to generate CA certificate."},
        {"leaf without CA", [&] { CertificateHandler::generate(ca_->key.get(), "x", 60, empty); },
         "Failed to generate certificate: Invalid certificate parameters."},
        {"leaf without key", [&] { CertificateHandler::generate(nullptr, "x", 60, *ca_); },
         "Failed to generate certificate: Invalid certificate parameters."},
        {"key too small", [&] { KeyHandler::generate(2047); }, "Key size must be >= 2048."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            c.action();
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            EXPECT_EQ(c.message, e.what());
        }
    }
    EXPECT_FALSE(fs::exists(missingFolder));
    // No temporary file is left behind by a failed save.
    for (const auto& entry : fs::directory_iterator(dir_)) {
        EXPECT_NE('.', entry.path().filename().string()[0]) << entry.path();
    }
}

TEST_F(Generation, ProgramFailsWhenItCannotCreateTheOutputFolder) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / "file") << "x";
    const std::string out = (dir_ / "file" / "sub").string();
    const char* argv[] = {"credwright", "generate", "--out", out.c_str(), "--n", "1"};
    std::ostringstream output, err;
    EXPECT_EQ(CREDWRIGHT_FAILED, runCredwright(6, argv, output, err));
    EXPECT_EQ("\033[31mError: Failed to create '" + out + "' directory: Not a directory\n\033[0m", err.str());
    EXPECT_NE(std::string::npos, output.str().find("Credentials Info"));
    EXPECT_EQ(std::string::npos, output.str().find("created."));
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(Generation, ProgramWritesTheCaAndEveryLeafAndReportsEach) {
    const char* argv[] = {"credwright", "generate", "--out", dir_.c_str(), "--n", "2", "--name", "one,two",
                          "--ca-name", "root", "--days", "1"};
    std::ostringstream out, err;
    EXPECT_EQ(0, runCredwright(12, argv, out, err));
    EXPECT_EQ("", err.str());
    for (const char* name : {"root", "one", "two"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::exists(dir_ / (std::string(name) + ".key")));
        EXPECT_TRUE(fs::exists(dir_ / (std::string(name) + ".crt")));
        EXPECT_NE(std::string::npos, out.str().find(" '" + std::string(name) + "' "));
    }
    CertificatePtr root = loadCertificate(dir_ / "root.crt");
    CertificatePtr two = loadCertificate(dir_ / "two.crt");
    ASSERT_TRUE(root && two);
    EXPECT_TRUE(verifies(two.get(), root.get(), X509_PURPOSE_SSL_CLIENT));
}

}  // namespace
