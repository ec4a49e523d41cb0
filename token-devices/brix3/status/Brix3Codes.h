/*
 * Defines the numbers with which the library reports results. Status is 16 bits wide so that one
 * value can carry either a library code, from 4098 (0x1002) up, or a card status word. Transport
 * results are plain int and start at 256, which keeps them apart from the errno values the same
 * functions return.
 */
#pragma once

#include <cstdint>

namespace Brix3 {

using Status = std::uint16_t;

// The library's own status codes; card status words (0x6xxx, 0x9000) pass through unchanged.
constexpr Status kSuccess = 0;
constexpr Status kAdminless = 4098;
constexpr Status kManageChannelFailed = 4100;
constexpr Status kNullHandlePointer = 4101;
constexpr Status kModuleIndexWrong = 4102;
constexpr Status kModuleMissing = 4103;
constexpr Status kPortClosed = 4104;
constexpr Status kContextInvalid = 4105;
constexpr Status kLibraryNotReady = 4107;
constexpr Status kTooManyDevices = 4108;
constexpr Status kCatastrophic = 4109;
constexpr Status kTooManyContexts = 4110;
constexpr Status kTransmitFailed = 4111;
constexpr Status kOpenDeviceFailed = 4112;
constexpr Status kBufferTooSmall = 4113;
constexpr Status kNoLevel = 4114;
constexpr Status kWrongKeyLength = 4116;
constexpr Status kCertificateExtension = 4118;
constexpr Status kCertificateParse = 4119;
// Reported by cbcZeroIv for a failing zelk2 call; unwrapWithKey turns it into kUnpackUnusable like
// its other failures.
constexpr Status kZelk2Failed = 4121;
constexpr Status kOddReference = 4122;
constexpr Status kWrongReference = 4124;
constexpr Status kInternalAuthentication = 4125;
constexpr Status kBadArgument = 4126;
constexpr Status kNoResponse = 4127;
constexpr Status kWrongIvLength = 4128;
constexpr Status kCloseFailed = 4129;
constexpr Status kStopSecureMessagingFailed = 4130;
constexpr Status kIllegalFileSize = 4131;
constexpr Status kCertificateMissing = 4132;
// One code for bad length, failed decryption, missing marker and wrong CRC, so a caller cannot
// tell them apart.
constexpr Status kUnpackUnusable = 4133;
constexpr Status kLcTooBig = 4134;
constexpr Status kOffsetTooBig = 4135;
constexpr Status kMutualAuthenticationFailed = 4136;
constexpr Status kSecureMessagingStopped = 4137;
constexpr Status kTlvAlgorithm = 4138;
constexpr Status kTlvKeyLength = 4139;
constexpr Status kTlvPublicExponent = 4140;
constexpr Status kTlvModulus = 4141;
constexpr Status kTlvPrivateExponent = 4142;
constexpr Status kTlvPrimes = 4143;
constexpr Status kInvalidCase = 4145;
// This code and the next three share one text in the error table.
constexpr Status kInitSemaphore = 4146;
constexpr Status kInitTimeout = 4147;
constexpr Status kInitAttachEvent = 4150;
constexpr Status kInitEnumeration = 4151;
constexpr Status kReleaseLockFailed = 4152;
constexpr Status kTransmitLockMissing = 4153;
constexpr Status kTokenLockMissing = 4154;
constexpr Status kNotOpen = 4155;
// Has no row in the error table, so GetErrorText gives the unknown-code text for it.
constexpr Status kNoRandom = 4157;
constexpr Status kInvalidAsymmetricKey = 4156;
// Distinct from kSuccess: a card's success is 0x9000, the library's own is 0.
constexpr Status kCardSuccess = 0x9000;

// Transport results of the HID layer (besides system error numbers).
constexpr int kHidOk = 0;
// Also returned by the write function when a report does not have the port's output length.
constexpr int kHidNotOpen = 256;
constexpr int kHidBadArgument = 257;
constexpr int kHidNoMemory = 258;
constexpr int kHidNotToken = 259;
constexpr int kHidNoPort = 260;

} // namespace Brix3
