#pragma once

namespace Brix2 {

// Library result codes above the system error numbers.
enum Code : int {
    kSuccess = 0,
    kInvalidCode = 256,
    kBurnt = 257,
    kOpenFailed = 258,
    kNotReady = 259,
    kBadCommand = 260,
    kInvalidAccess = 261,
    kNotSupported = 262,
    kLoginFailed = 263,
};

// Module identity and limits.
constexpr unsigned kVendor = 0x0925;
constexpr unsigned kProduct = 0x1234;
constexpr int kHighestNumber = 63;
constexpr unsigned kAddressSpace = 0x10000;
constexpr unsigned kMaxPin = 128;
constexpr unsigned kMaxAutoLoginPin = 16;
constexpr unsigned kNameSize = 32;

// Key memory layout.
constexpr unsigned kMasterBlocks = 0;
constexpr unsigned kAutoLoginRecord = 80;
constexpr unsigned kAutoLoginPin = 96;
constexpr unsigned kUserBlocks = 128;
constexpr unsigned kNameAddress = 176;

} // namespace Brix2
