// Token answers to the library's commands, through exchange() and what each command makes of its
// answer, with and without secure messaging. Byte 0 picks the command, bit 7 secure messaging;
// the rest are the token's input reports (see transport/tests/FuzzReports.h). The library runs on a fake hidraw
// with no token attached; the context is joined to a port over the fuzz data.
#include "FuzzScratchDirectory.h"
#include "commands/Brix3Commands.h"
#include "commands/Brix3FileCommands.h"
#include "commands/Brix3InfoCommands.h"
#include "library/Brix3Library.h"
#include "operations/Brix3KeyPairs.h"
#include "transport/tests/FuzzReports.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

struct Library
{
    Library() : sys(std::make_shared<Brix3Fuzz::ReportSys>())
    {
        const std::string locks = fuzzScratchDirectory().file("locks");
        ::mkdir(locks.c_str(), 0700);
        ::mkdir(fuzzScratchDirectory().file("dev").c_str(), 0700);
        Brix3::Brix3Environment env;
        env.sys = sys;
        env.deviceDir = fuzzScratchDirectory().file("dev");
        env.lockDir = locks;
        env.settingsPath = fuzzScratchDirectory().file("brix3.conf");
        env.settingsOwner = ::geteuid();
        env.readTimeoutMs = 0;
        Brix3::SetEnvironment(env);
        if (Brix3::InitializeLibrary(nullptr) != 0 || Brix3::SCCreateHandle(&context) != 0) {
            __builtin_trap();
        }
        port = std::make_shared<Brix3::Brix3HID_Port>(*sys, fuzzScratchDirectory().file("dev/hidraw0"));
        port->fd = 1000;
        port->readTimeoutMs = 0;
        sys->port = port.get();
    }

    // A fresh open context on the port for each input.
    void join(bool secure)
    {
        auto slot = std::make_shared<Brix3::ModuleSlot>();
        slot->port = port;
        slot->path = port->path;
        context->slot = slot;
        context->open = true;
        context->dead = false;
        context->moduleIndex = 0;
        context->channel = 0;
        context->moduleName = "fuzz";
        context->smClass = secure ? 0x08 : 0;
        context->smResponse = secure;
        if (secure) {
            Brix3::SmRecord& record = slot->sm[0];
            record.algorithm = 0x24;
            for (std::size_t i = 0; i < sizeof record.keys; ++i) {
                record.keys[i] = static_cast<unsigned char>(i * 7 + 1);
            }
        }
    }

    std::shared_ptr<Brix3Fuzz::ReportSys> sys;
    std::shared_ptr<Brix3::Brix3HID_Port> port;
    Brix3::DeviceContext* context = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    static Library* library = new Library();
    if (size < 1 || size > 16384) {
        return 0;
    }
    library->sys->reset(data + 1, size - 1);
    library->join((data[0] & 0x80) != 0);
    Brix3::DeviceContext* context = library->context;
    std::vector<unsigned char> buffer(4096, 0);
    std::size_t length = 256;
    std::int16_t first = 0, second = 0;
    const unsigned char path[] = {0x3F, 0x00, 0x50, 0x15};
    const unsigned char pin[] = {'1', '2', '3', '4'};
    switch ((data[0] & 0x7F) % 16) {
    case 0: Brix3::SCSelectFile(0x08, path, sizeof path, 0x04, context); break;
    case 1: Brix3::SCGetResponse(buffer.data(), &length, context); break;
    case 2: Brix3::SCReadBinary(0, buffer.data(), 200, context); break;
    case 3: Brix3::SCReadRecord(1, 4, 1, buffer.data(), 64, context); break;
    case 4:
        if (Brix3::SCDirList(buffer.data(), 32, &length, context) == Brix3::kCardSuccess && length > 64) {
            __builtin_trap();
        }
        break;
    case 5: Brix3::SCVerifyPIN(1, pin, sizeof pin, context); break;
    case 6: Brix3::SCGetPINRetryLeft(1, context); break;
    case 7: Brix3::SCGetChallenge(buffer.data(), 8, context); break;
    case 8: Brix3::SCGetVersionInfo(buffer.data(), context); break;
    case 9: Brix3::SCGetSerialNumber(buffer.data(), 16, context); break;
    case 10: Brix3::SCGetRemainingMemorySize(buffer.data(), 16, context); break;
    case 11: Brix3::SCGetStatus(&first, &second, context); break;
    case 12: {
        Brix3::_SymKeyCount keys;
        Brix3::SCGetSymKeyInfo(&keys, context);
        break;
    }
    case 13: Brix3::SCAccessPublicKey(1, buffer.data(), &length, context); break;
    case 14: {
        std::size_t out = 64;
        const unsigned char plain[16] = {1, 2, 3};
        Brix3::SCDecrypt(plain, sizeof plain, buffer.data(), &out, context);
        break;
    }
    default: Brix3::SCHash(pin, sizeof pin, buffer.data(), &length, context); break;
    }
    return 0;
}
