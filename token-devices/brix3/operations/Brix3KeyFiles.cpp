#include "operations/Brix3KeyFiles.h"

#include "commands/Brix3Commands.h"
#include "commands/Brix3FileCommands.h"
#include "commands/Brix3Pieces.h"
#include "operations/Brix3Operation.h"

namespace Brix3 {

namespace {

constexpr std::uint16_t kKeyPairFiles = 0x4B00;
constexpr std::uint16_t kCertificateFiles = 0x4300;

// Security condition bytes of the compact form.
constexpr unsigned char kAlways = 0x00;
constexpr unsigned char kNever = 0xFF;

void idBytes(std::uint16_t id, unsigned char* out)
{
    out[0] = static_cast<unsigned char>(id >> 8);
    out[1] = static_cast<unsigned char>(id);
}

} // namespace

std::uint16_t keyPairFile(std::uint8_t index)
{
    return static_cast<std::uint16_t>(kKeyPairFiles | index);
}

std::uint16_t certificateFile(std::uint8_t index)
{
    return static_cast<std::uint16_t>(kCertificateFiles | index);
}

std::array<unsigned char, 8> accessRules(std::uint8_t attributes)
{
    // Access mode 7F: one condition each for DELETE FILE, TERMINATE, ACTIVATE, DEACTIVATE,
    // WRITE, UPDATE and READ BINARY, in that order.
    const unsigned char read = (attributes & kAttributeExportable) != 0 ? kAlways : kNever;
    return {0x7F, kAlways, kNever, kAlways, kAlways, kNever, kAlways, read};
}

Status writeNewFile(DeviceContext* context, std::uint16_t id, const unsigned char* data, std::size_t length,
                    std::uint8_t attributes)
{
    if (data == nullptr || length == 0 || length > kMaxFileBytes) {
        return kIllegalFileSize;
    }
    const auto rules = accessRules(attributes);
    const Status created = SCCreateBinaryFile(id, static_cast<std::uint16_t>(length), rules.data(), context);
    if (created != kCardSuccess) {
        return created;
    }
    // The new file is the current one.
    const Status written = inPieces(0, length, [&](std::uint16_t at, std::size_t done, std::size_t piece) {
        return SCUpdateBinary(at, data + done, piece, context);
    });
    if (written != kSuccess) {
        return written;
    }
    unsigned char fid[2];
    idBytes(id, fid);
    return result(SCFileActivation(0, fid, sizeof fid, true, context));
}

Status selectedFileSize(DeviceContext* context, std::size_t fcpLength, std::size_t* size)
{
    unsigned char fcp[256];
    std::size_t received = fcpLength;
    const Status status = SCGetResponse(fcp, &received, context);
    if (status != kCardSuccess) {
        return status;
    }
    unsigned char value[2];
    std::size_t valueLength = sizeof value;
    if (!FindFCPTLVTag(fcp, received, 0x80, value, &valueLength) || valueLength != sizeof value) {
        return kIllegalFileSize;
    }
    *size = static_cast<std::size_t>(value[0] << 8 | value[1]);
    return kSuccess;
}

Status readSelectedFile(DeviceContext* context, unsigned char* out, std::size_t size)
{
    return inPieces(0, size, [&](std::uint16_t at, std::size_t done, std::size_t piece) {
        return SCReadBinary(at, out + done, piece, context);
    });
}

Status deleteFile(DeviceContext* context, std::uint16_t id)
{
    unsigned char fid[2];
    idBytes(id, fid);
    return result(SCDeleteFile(0, fid, sizeof fid, context));
}

} // namespace Brix3
