#pragma once

// The secure-messaging envelope: commands sealed and answers opened with the session keys of
// the context's channel.

#include "library/Brix3Context.h"
#include "status/Brix3Codes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Brix3 {

// Envelope length n for a plain command of `length` bytes: the smallest multiple of the block
// size that holds the CRC, the counter, the command and the 0x80 marker.
std::size_t envelopeLength(std::size_t length, std::size_t block);
// Expected length of a wrapped answer for a plain expected length.
std::size_t wrappedExpected(std::size_t expected, std::size_t block);

// Wraps a plain command in place; the record's counter advances by one.
Status PackApdu(std::vector<unsigned char>& command, std::size_t expected, DeviceContext* context);
// Unwraps a protected answer (data, SW1 SW2) in place to the plain answer; 4133 when unusable.
Status UnpackResp(unsigned char* response, std::size_t* length, DeviceContext* context);
// The same on a given session key; for the parser's tests and fuzzing.
Status unwrapWithKey(std::uint8_t algorithm, const unsigned char* key, unsigned char* response, std::size_t* length);
// Checks a decrypted 64-byte authentication answer against the stamp and host identifier.
bool authenticationAnswerMatches(const unsigned char* plain, const unsigned char* timeStamp,
                                 const unsigned char* hostIdentifier);

} // namespace Brix3
