// Fixture for plug-in tests: a private overlay over /usr/lib inside the sandbox, the list
// file and key file under /etc, and authentication codes computed with OpenSSL's HMAC.
#ifndef CRLIB_PLUGIN_TEST_SUPPORT_H
#define CRLIB_PLUGIN_TEST_SUPPORT_H

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "CrlibTestSupport.h"

namespace crlibtest {

// The built-in plug-in key; frozen, plug-ins signed with it must keep loading.
inline Bytes defaultPluginKey() { return hex("5a1c3e9f07b24d68a3e1c75f902b6d14"); }

inline Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const Bytes& data, mode_t mode) {
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    ASSERT_EQ(fchmod(fd, mode), 0);
    close(fd);
}

// HMAC-MD5 keyed with 48 zero bytes and the 16-byte key, as 32 lowercase digits.
inline std::string pluginCode(const Bytes& data, const Bytes& key = defaultPluginKey()) {
    Bytes block(48, 0);
    block.insert(block.end(), key.begin(), key.end());
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_md5(), block.data(), static_cast<int>(block.size()), data.data(), data.size(), mac, &length);
    return toHex(Bytes(mac, mac + length));
}

// True while the process maps a file of that name from /usr/lib.
inline bool mapped(const std::string& file_name) {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("/usr/lib/" + file_name) != std::string::npos;
}

class PluginTest : public LibraryTest {
public:
    static void SetUpTestSuite() {
        const char* flag = std::getenv("QUILOX_SANDBOX");
        if (flag == nullptr || std::strcmp(flag, "1") != 0 || overlay_ready) {
            return;
        }
        // Plug-in files go to an upper layer in the sandbox's own /tmp, never to /usr/lib.
        mkdir("/tmp/crlib-usr-lib", 0700);
        mkdir("/tmp/crlib-usr-lib/upper", 0755);
        mkdir("/tmp/crlib-usr-lib/work", 0700);
        overlay_ready = mount("crlib-usr-lib", "/usr/lib", "overlay", 0,
                              "lowerdir=/usr/lib,upperdir=/tmp/crlib-usr-lib/upper,"
                              "workdir=/tmp/crlib-usr-lib/work") == 0;
    }

    void SetUp() override {
        const char* flag = std::getenv("QUILOX_SANDBOX");
        if (flag == nullptr || std::strcmp(flag, "1") != 0) {
            GTEST_SKIP() << "writes /etc and /usr/lib: runs only inside the test sandbox";
        }
        ASSERT_TRUE(overlay_ready) << "overlay over /usr/lib: " << std::strerror(errno);
        unlink("/etc/crlib.conf");
        unlink("/etc/crlib.key");
        LibraryTest::SetUp();
    }

    void TearDown() override {
        LibraryTest::TearDown();
        for (const std::string& name : installed_) {
            unlink(("/usr/lib/" + name).c_str());
        }
        unlink("/etc/crlib.conf");
        unlink("/etc/crlib.key");
    }

    // Copies a built plug-in to /usr/lib/<name>; its bytes.
    Bytes install(const char* built, const std::string& name, mode_t mode = 0644) {
        Bytes bytes = readFile(built);
        EXPECT_FALSE(bytes.empty()) << built;
        writeFile("/usr/lib/" + name, bytes, mode);
        installed_.push_back(name);
        return bytes;
    }

    static void writeList(const std::string& text, mode_t mode = 0644) {
        writeFile("/etc/crlib.conf", Bytes(text.begin(), text.end()), mode);
    }

    // Installs a plug-in and lists it with its kind and a correct signature.
    Bytes installListed(const char* built, const std::string& algorithm, const std::string& kind,
                        const std::string& file_name) {
        Bytes bytes = install(built, file_name);
        list_ += algorithm + kind + " = " + file_name + "\n";
        list_ += algorithm + "_sign = " + pluginCode(bytes) + "\n";
        writeList(list_);
        return bytes;
    }

    std::string list_;

private:
    std::vector<std::string> installed_;
    static inline bool overlay_ready = false;
};

}  // namespace crlibtest

#endif
