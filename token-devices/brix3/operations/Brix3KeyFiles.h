#pragma once

// Key pairs and certificates live in transparent files of a level's DF, one file per index.

#include "library/Brix3Context.h"
#include "status/Brix3Codes.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Brix3 {

// Offsets from bit 15 on cannot be written.
constexpr std::size_t kMaxFileBytes = 0x7FFF;

// Attribute of a stored key pair or certificate: its file can be read back (an exportable key
// pair, a retrievable certificate).
constexpr std::uint8_t kAttributeExportable = 0x01;

std::uint16_t keyPairFile(std::uint8_t index);
std::uint16_t certificateFile(std::uint8_t index);
// The access rules (tag 8C, compact form) of a file with these attributes.
std::array<unsigned char, 8> accessRules(std::uint8_t attributes);

// Creates transparent file `id` in the selected DF, writes `data` into it and activates it.
Status writeNewFile(DeviceContext* context, std::uint16_t id, const unsigned char* data, std::size_t length,
                    std::uint8_t attributes);
// The size (FCP tag 80) of the file just selected, whose FCP of `fcpLength` bytes waits.
Status selectedFileSize(DeviceContext* context, std::size_t fcpLength, std::size_t* size);
// Reads `size` bytes from the start of the selected file.
Status readSelectedFile(DeviceContext* context, unsigned char* out, std::size_t size);
// DELETE FILE of `id` in the selected DF.
Status deleteFile(DeviceContext* context, std::uint16_t id);

} // namespace Brix3
