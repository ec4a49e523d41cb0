// Report reassembly and response parsing of the HID transport on arbitrary input reports.
#include "transport/tests/FuzzReports.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    Brix3Fuzz::ReportSys sys;
    sys.reset(data + 2, size - 2);
    Brix3::Brix3HID_Port port(sys, "/dev/hidraw0");
    sys.port = &port;
    port.fd = 1000;
    port.readTimeoutMs = 0;
    if ((data[0] & 1) != 0) {
        port.outputLength = 128;
        port.inputLength = 129;
    }
    if ((data[0] & 2) != 0) {
        Brix3::Brix3HID_SendExecutionStateCommand(port);
        return 0;
    }
    const unsigned char apdu[] = {0x00, 0xB0, 0x00, 0x00, 0x10};
    std::vector<unsigned char> response(data[1] * 16u + 1);
    std::size_t length = response.size();
    if (Brix3::Brix3HID_SendAPDU(&port, apdu, sizeof apdu, response.data(), &length) == 0 && length > response.size()) {
        __builtin_trap();
    }
    port.fd = -1;
    return 0;
}
