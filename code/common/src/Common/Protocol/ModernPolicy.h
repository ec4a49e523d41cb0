#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace quilox {

// One modern policy in the plain form the client and the tunnel service hold between
// message and conversion, copied by value. Its in-memory form (944 bytes, the offsets
// below, reserved bytes zero) is also the record form of the tunnel service's policy
// store. Texts are zero-filled; a text that fills its whole field has no terminator.
struct ModernPolicy {
    static constexpr std::size_t NAME_SIZE = 30;
    static constexpr std::size_t KEY_SIZE = 128;
    static constexpr std::size_t VALUE_SIZE = 150;

    std::uint32_t policy_id = 0;                       // 0
    std::uint8_t side_type = 0;                        // 4
    std::uint8_t policy_type = 0;                      // 5
    std::uint8_t apply_time = 0;                       // 6
    char policy_name[NAME_SIZE] = {};                  // 7
    std::uint8_t is_enable = 0;                        // 37
    std::uint8_t must_compress = 0;                    // 38
    std::uint8_t policy_order = 0;                     // 39
    std::uint8_t encryption_key[KEY_SIZE] = {};        // 40
    std::uint8_t integrity_key[KEY_SIZE] = {};         // 168
    std::uint8_t source_tunnel_type = 0;               // 296
    char source_tunnel_value[VALUE_SIZE] = {};         // 297
    std::uint8_t destination_tunnel_type = 0;          // 447
    char destination_tunnel_value[VALUE_SIZE] = {};    // 448
    std::uint8_t direction_type = 0;                   // 598
    std::uint8_t protocol_type = 0;                    // 599
    char source_port[VALUE_SIZE] = {};                 // 600
    char destination_port[VALUE_SIZE] = {};            // 750
    std::uint32_t encryption_algorithm = 0;            // 900
    std::uint32_t integrity_algorithm = 0;             // 904
    std::uint8_t allow_nat = 0;                        // 908
    std::uint8_t reserved_909[3] = {};
    std::uint32_t nat_ip = 0;                          // 912
    std::uint32_t tunnel_id = 0;                       // 916
    std::uint8_t virtual_ip_type = 0;                  // 920
    std::uint8_t reserved_921[3] = {};
    std::uint32_t virtual_ip_value = 0;                // 924
    std::uint8_t detail_source_tunnel_type = 0;        // 928
    std::uint8_t reserved_929[3] = {};
    std::uint32_t detail_source_tunnel_value = 0;      // 932
    std::uint8_t detail_destination_tunnel_type = 0;   // 936
    std::uint8_t reserved_937[3] = {};
    std::uint32_t detail_destination_tunnel_value = 0; // 940

    // A text field read up to its first zero byte or its end.
    template <std::size_t N>
    static std::string text(const char (&field)[N]) {
        return readText(field, N);
    }
    // A text field set to the longest prefix of value that fits and does not split a
    // UTF-8 character; the rest of the field is zero.
    template <std::size_t N>
    static void setText(char (&field)[N], const std::string& value) {
        writeText(field, N, value);
    }

    // Wipes the two keys (records are plain data and do not wipe themselves).
    void wipeKeys();

    bool operator==(const ModernPolicy& other) const;
    bool operator!=(const ModernPolicy& other) const { return !(*this == other); }

private:
    static std::string readText(const char* field, std::size_t size);
    static void writeText(char* field, std::size_t size, const std::string& value);
};

static_assert(sizeof(ModernPolicy) == 944, "the record form is 944 bytes");
static_assert(std::is_trivially_copyable<ModernPolicy>::value, "records are copied as bytes");
static_assert(std::has_unique_object_representations<ModernPolicy>::value, "no padding: every byte is a field");
static_assert(offsetof(ModernPolicy, side_type) == 4 && offsetof(ModernPolicy, apply_time) == 6, "layout");
static_assert(offsetof(ModernPolicy, policy_name) == 7 && offsetof(ModernPolicy, is_enable) == 37, "layout");
static_assert(offsetof(ModernPolicy, policy_order) == 39 && offsetof(ModernPolicy, encryption_key) == 40, "layout");
static_assert(offsetof(ModernPolicy, integrity_key) == 168 && offsetof(ModernPolicy, source_tunnel_type) == 296,
              "layout");
static_assert(offsetof(ModernPolicy, source_tunnel_value) == 297 &&
                  offsetof(ModernPolicy, destination_tunnel_type) == 447,
              "layout");
static_assert(offsetof(ModernPolicy, destination_tunnel_value) == 448 &&
                  offsetof(ModernPolicy, direction_type) == 598,
              "layout");
static_assert(offsetof(ModernPolicy, protocol_type) == 599 && offsetof(ModernPolicy, source_port) == 600, "layout");
static_assert(offsetof(ModernPolicy, destination_port) == 750 &&
                  offsetof(ModernPolicy, encryption_algorithm) == 900,
              "layout");
static_assert(offsetof(ModernPolicy, integrity_algorithm) == 904 && offsetof(ModernPolicy, allow_nat) == 908,
              "layout");
static_assert(offsetof(ModernPolicy, nat_ip) == 912 && offsetof(ModernPolicy, tunnel_id) == 916, "layout");
static_assert(offsetof(ModernPolicy, virtual_ip_type) == 920 && offsetof(ModernPolicy, virtual_ip_value) == 924,
              "layout");
static_assert(offsetof(ModernPolicy, detail_source_tunnel_type) == 928 &&
                  offsetof(ModernPolicy, detail_source_tunnel_value) == 932,
              "layout");
static_assert(offsetof(ModernPolicy, detail_destination_tunnel_type) == 936 &&
                  offsetof(ModernPolicy, detail_destination_tunnel_value) == 940,
              "layout");

}  // namespace quilox
