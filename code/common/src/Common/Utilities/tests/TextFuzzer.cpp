// Hex parsing, UTF-8 decoding and bytewise operations on arbitrary input.
#include "Utilities/Binary.h"
#include "Utilities/TextConversions.h"

#include <Poco/Exception.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Text that is not hex may be refused with this one exception type. Accepted text must give a
    // byte for every two characters and survive a trip through toHexString.
    try {
        const Utilities::Binary parsed(text);
        if (parsed.length() != size / 2 || Utilities::Binary(parsed.toHexString()) != parsed)
            std::abort();
    } catch (const Poco::InvalidArgumentException&) {
    }

    // An empty result also stands for malformed input, so the round trip is compared only when
    // something was decoded.
    const std::wstring wide = Utilities::from_utf8(text);
    if (!wide.empty() && Utilities::to_utf8(wide) != text)
        std::abort();

    // With an odd size the second operand is one byte longer, for example 2 and 3 bytes out of 5.
    const Utilities::Binary a(data, static_cast<unsigned int>(size / 2));
    const Utilities::Binary b(data + size / 2, static_cast<unsigned int>(size - size / 2));
    Utilities::Binary x = a;
    x &= b;
    Utilities::Binary y = a;
    y |= b;
    Utilities::Binary z = a;
    z ^= b;
    if (x != (a & b) || y != (a | b) || z != (a ^ b) || (a + b).mid(a.length(), b.length()) != b)
        std::abort();
    return 0;
}
