// Reads one frame from standard input and writes it again, as the test peers ask:
//   frame_peer COMPRESS [KEY_IN_HEX [KEY_OUT_HEX]]
// COMPRESS is 0 or 1; an empty or missing key means none. A refused frame exits with 1 and
// the reason on standard error.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <Poco/Exception.h>

#include "framing/Message.h"
#include "Utilities/Binary.h"

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: frame_peer COMPRESS [KEY_IN_HEX [KEY_OUT_HEX]]\n";
        return 2;
    }
    const bool compress = std::string(argv[1]) == "1";
    const Utilities::Binary keyIn(std::string(argc > 2 ? argv[2] : ""));
    const Utilities::Binary keyOut(std::string(argc > 3 ? argv[3] : ""));
    const std::vector<unsigned char> input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    try
    {
        quilox::Message message;
        message.deserialize(Utilities::Binary(input.data(), static_cast<unsigned int>(input.size())), keyIn);
        Utilities::Binary out;
        const std::uint32_t length = message.serialize(out, compress, keyOut);
        std::fwrite(out.data(), 1, length, stdout);
        return 0;
    }
    catch (const Poco::Exception& e)
    {
        std::cerr << e.displayText() << "\n";
        return 1;
    }
}
