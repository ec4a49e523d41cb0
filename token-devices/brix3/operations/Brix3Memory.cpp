// Memory areas and the record file of a level.
#include "operations/Brix3Api.h"

#include "commands/Brix3Commands.h"
#include "commands/Brix3Levels.h"
#include "commands/Brix3Pieces.h"
#include "library/Brix3Library.h"
#include "operations/Brix3Operation.h"

namespace Brix3 {

namespace {

constexpr unsigned char kThisRecord = 4;

// Selects the area of a memory type (0 to 8).
Status selectArea(DeviceContext* context, _MemoryType type)
{
    const std::uint32_t level = 1 + type / 3;
    return selectLevelFile(context, level, static_cast<std::uint16_t>(0xF201 + type % 3));
}

Status readRecordOfLevel(DeviceContext* context, unsigned char record, unsigned char* buffer, std::size_t length)
{
    Brix3Operation operation(context);
    if (operation.status() != kSuccess) {
        return operation.status();
    }
    if (const Status selected = SelectDefaultFile(context, 0x0001); selected != kSuccess) {
        return selected;
    }
    return result(SCReadRecord(kThisRecord, 0, record, buffer, length, context));
}

} // namespace

Status ReadMemory(_MemoryType memoryType, std::uint16_t offset, unsigned char* buffer, std::uint16_t length,
                  DeviceContext* context)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (buffer == nullptr || length == 0) {
        return kBadArgument;
    }
    if (memoryType > 8) {
        return kInvalidCase;
    }
    Brix3Operation operation(context);
    if (operation.status() != kSuccess) {
        return operation.status();
    }
    if (const Status selected = selectArea(context, memoryType); selected != kSuccess) {
        return selected;
    }
    return inPieces(offset, length, [&](std::uint16_t at, std::size_t done, std::size_t piece) {
        return SCReadBinary(at, buffer + done, piece, context);
    });
}

Status WriteMemory(_MemoryType memoryType, std::uint16_t offset, const unsigned char* data, std::uint16_t length,
                   DeviceContext* context)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (data == nullptr || length == 0 || memoryType > 8) {
        return kBadArgument;
    }
    Brix3Operation operation(context);
    if (operation.status() != kSuccess) {
        return operation.status();
    }
    if (const Status selected = selectArea(context, memoryType); selected != kSuccess) {
        return selected;
    }
    return inPieces(offset, length, [&](std::uint16_t at, std::size_t done, std::size_t piece) {
        return SCUpdateBinary(at, data + done, piece, context);
    });
}

Status GetMemoryVolumes(_MemoryVolumes* volumes, DeviceContext* context)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (volumes == nullptr) {
        return kBadArgument;
    }
    return readRecordOfLevel(context, 1, volumes->record, sizeof volumes->record);
}

Status GetSymmetricKeyCount(_SymKeyCount* count, DeviceContext* context)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (count == nullptr) {
        return kBadArgument;
    }
    return readRecordOfLevel(context, 4, count->record, sizeof count->record);
}

} // namespace Brix3
