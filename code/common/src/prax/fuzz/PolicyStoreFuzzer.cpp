// Arbitrary store files. With an odd first byte the rest is sealed as a body first, so the
// checks behind the password and the CRC are reached too.
#include "policies/SSCrypto.h"
#include "policies/SystemPolicyRepository.h"

#include <CryptoLibrary.h>

#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        CryptoPluginInit();
        spdlog::set_level(spdlog::level::off);
        return true;
    }();
    (void)ready;
    SystemPolicyRepository store("/nonexistent/modern_policy.ini",
                                 std::string(SystemPolicyRepository::factoryPassword));
    std::vector<std::uint8_t> image(data, data + size);
    if (size > 0 && (data[0] & 1) != 0) {
        SSCrypto crypto(SystemPolicyRepository::factoryPassword);
        if (!crypto.encrypt(data + 1, size - 1, image, "Sec4Arc")) return 0;
        image[12] = static_cast<std::uint8_t>(image.size());
        image[13] = static_cast<std::uint8_t>(image.size() >> 8);
        image[14] = static_cast<std::uint8_t>(image.size() >> 16);
        image[15] = static_cast<std::uint8_t>(image.size() >> 24);
    }
    std::vector<std::uint8_t> out;
    const std::size_t length = store.decrypt(image.data(), image.size(), out);
    if (length != out.size()) __builtin_trap();
    return 0;
}
