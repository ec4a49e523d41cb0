// Login, PIN and logout operations.
#include "operations/Brix3Api.h"

#include "commands/Brix3Commands.h"
#include "commands/Brix3Levels.h"
#include "library/Brix3Library.h"
#include "operations/Brix3Operation.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstring>

namespace Brix3 {

namespace {

constexpr unsigned char kReference = 0x81;
constexpr std::size_t kMaxPin = 255;

// A NUL-terminated text of at most 255 bytes; its length, or -1.
long pinLength(const char* text)
{
    if (text == nullptr) {
        return -1;
    }
    const std::size_t length = ::strnlen(text, kMaxPin + 1);
    return length == 0 || length > kMaxPin ? -1 : static_cast<long>(length);
}

const unsigned char* bytes(const char* text)
{
    return reinterpret_cast<const unsigned char*>(text);
}

// Selects FFF0 or FFF1 of a level: level 3 is DF 5015.
Status selectPinFile(DeviceContext* context, _UserType userType, std::uint16_t id)
{
    if (userType == 3) {
        return selectPath(context, {0x5015, id});
    }
    return selectLevelFile(context, userType, id);
}

// The common beginning of the PIN operations: checks, then the lock.
Status pinPrelude(DeviceContext* context, _UserType userType, std::initializer_list<const char*> texts)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    for (const char* text : texts) {
        if (pinLength(text) < 0) {
            return kBadArgument;
        }
    }
    return userType > 3 ? kInvalidCase : kSuccess;
}

// Replaces the level-3 reference data as issued with fresh random bytes.
void replaceFactoryReference(DeviceContext* context)
{
    const auto& factory = LibrarySettings().factoryReference();
    if (!factory || selectLevelFile(context, 3, 0xFFF1) != kSuccess) {
        return;
    }
    unsigned char fresh[32];
    if (RAND_bytes(fresh, sizeof fresh) != 1) {
        return;
    }
    SCChangeRefData(kReference, factory->data(), factory->size(), fresh, sizeof fresh, context);
    OPENSSL_cleanse(fresh, sizeof fresh);
}

using ReferenceCommand = Status (*)(unsigned char, const unsigned char*, std::size_t, const unsigned char*,
                                   std::size_t, DeviceContext*);

// Selects the level's FFF1 under the lock and sends one command carrying two texts.
Status onReferenceFile(DeviceContext* context, _UserType userType, const char* first, const char* second,
                       ReferenceCommand command)
{
    if (const Status checked = pinPrelude(context, userType, {first, second}); checked != kSuccess) {
        return checked;
    }
    Brix3Operation operation(context);
    if (operation.status() != kSuccess) {
        return operation.status();
    }
    if (const Status selected = selectPinFile(context, userType, 0xFFF1); selected != kSuccess) {
        return selected;
    }
    return result(command(kReference, bytes(first), static_cast<std::size_t>(pinLength(first)), bytes(second),
                          static_cast<std::size_t>(pinLength(second)), context));
}

} // namespace

Status LogIn(_UserType userType, const char* pin, DeviceContext* context)
{
    if (const Status checked = pinPrelude(context, userType, {pin}); checked != kSuccess) {
        return checked;
    }
    Brix3Operation operation(context);
    if (operation.status() != kSuccess) {
        return operation.status();
    }
    if (const Status selected = selectPinFile(context, userType, 0xFFF0); selected != kSuccess) {
        return selected;
    }
    const Status verified = SCVerifyPIN(kReference, bytes(pin), static_cast<std::size_t>(pinLength(pin)), context);
    if (verified != kCardSuccess) {
        return verified;
    }
    if (userType < 3) {
        const Status selected = selectPath(context, levelPath(userType, moduleAdminless(context)));
        if (selected != kSuccess) {
            return selected;
        }
    } else {
        replaceFactoryReference(context);
    }
    context->currentLevel = userType;
    return kSuccess;
}

Status GetPINRetryLeft(_UserType userType, DeviceContext* context, std::uint32_t* count)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (count == nullptr) {
        return kBadArgument;
    }
    if (userType > 3) {
        return kInvalidCase;
    }
    Brix3Operation operation(context);
    if (operation.status() != kSuccess) {
        return operation.status();
    }
    if (const Status selected = selectPinFile(context, userType, 0xFFF0); selected != kSuccess) {
        return selected;
    }
    const Status status = SCGetPINRetryLeft(kReference, context);
    Brix_errCode = status;
    if ((status & 0xFFF0) == 0x63C0) {
        *count = status & 0x0F;
        context->currentLevel = userType;
        return kSuccess;
    }
    return status;
}

Status ChangePIN(_UserType userType, const char* oldPin, const char* newPin, DeviceContext* context)
{
    if (const Status checked = pinPrelude(context, userType, {oldPin, newPin}); checked != kSuccess) {
        return checked;
    }
    Brix3Operation operation(context);
    if (operation.status() != kSuccess) {
        return operation.status();
    }
    if (const Status selected = selectPinFile(context, userType, 0xFFF1); selected != kSuccess) {
        return selected;
    }
    const Status status = SCChangeRefData(kReference, bytes(oldPin), static_cast<std::size_t>(pinLength(oldPin)),
                                          bytes(newPin), static_cast<std::size_t>(pinLength(newPin)), context);
    if (userType == 3) {
        selectPath(context, levelPath(3, moduleAdminless(context)));
    }
    return result(status);
}

Status ChangeUnblockPIN(_UserType userType, const char* oldPuk, const char* newPuk, DeviceContext* context)
{
    return onReferenceFile(context, userType, oldPuk, newPuk, SCChangeUnblockRefData);
}

Status ResetRetryCounter(_UserType userType, const char* puk, const char* newPin, DeviceContext* context)
{
    return onReferenceFile(context, userType, puk, newPin, SCResetRetryCounter);
}

Status LogOut(DeviceContext* context)
{
    Brix3Operation operation(context);
    if (operation.status() != kSuccess) {
        return operation.status();
    }
    const Status status = SCLogOut(context);
    if (status != kCardSuccess) {
        return status;
    }
    const int level = findCurrentLevel(context);
    if (level < 0) {
        return kNoLevel;
    }
    context->currentLevel = static_cast<std::uint32_t>(level);
    return selectPath(context, levelPath(context->currentLevel, moduleAdminless(context)));
}

} // namespace Brix3
