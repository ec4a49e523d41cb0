#pragma once

#include <cstdint>

namespace Brix3 {

using Status = std::uint16_t;

// The library's own status codes; card status words (0x6xxx, 0x9000) pass through unchanged.
enum Code : Status
{
    kSuccess = 0,
    kAdminless = 4098,
    kManageChannelFailed = 4100,
    kNullHandlePointer = 4101,
    kModuleIndexWrong = 4102,
    kModuleMissing = 4103,
    kPortClosed = 4104,
    kContextInvalid = 4105,
    kLibraryNotReady = 4107,
    kTooManyDevices = 4108,
    kCatastrophic = 4109,
    kTooManyContexts = 4110,
    kTransmitFailed = 4111,
    kOpenDeviceFailed = 4112,
    kBufferTooSmall = 4113,
    kNoLevel = 4114,
    kWrongKeyLength = 4116,
    kCertificateExtension = 4118,
    kCertificateParse = 4119,
    kZelk2Failed = 4121,
    kOddReference = 4122,
    kWrongReference = 4124,
    kInternalAuthentication = 4125,
    kBadArgument = 4126,
    kNoResponse = 4127,
    kWrongIvLength = 4128,
    kCloseFailed = 4129,
    kStopSecureMessagingFailed = 4130,
    kIllegalFileSize = 4131,
    kCertificateMissing = 4132,
    kUnpackUnusable = 4133,
    kLcTooBig = 4134,
    kOffsetTooBig = 4135,
    kMutualAuthenticationFailed = 4136,
    kSecureMessagingStopped = 4137,
    kTlvAlgorithm = 4138,
    kTlvKeyLength = 4139,
    kTlvPublicExponent = 4140,
    kTlvModulus = 4141,
    kTlvPrivateExponent = 4142,
    kTlvPrimes = 4143,
    kInvalidCase = 4145,
    kInitSemaphore = 4146,
    kInitTimeout = 4147,
    kInitAttachEvent = 4150,
    kInitEnumeration = 4151,
    kReleaseLockFailed = 4152,
    kTransmitLockMissing = 4153,
    kTokenLockMissing = 4154,
    kNotOpen = 4155,
    kNoRandom = 4157,
    kCardSuccess = 0x9000,
};

// Transport results of the HID layer (besides system error numbers).
enum TransportCode : int
{
    kHidOk = 0,
    kHidNotOpen = 256,
    kHidBadArgument = 257,
    kHidNoMemory = 258,
    kHidNotToken = 259,
    kHidNoPort = 260,
};

} // namespace Brix3
