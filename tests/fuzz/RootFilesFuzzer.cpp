// Arbitrary contents of the files the root programs read at their start: the loopback peers and
// the tunnel service's settings in the option file, the traffic log filter, the Brix2 and Brix3
// issuer settings and the cipher library's plug-in list. Byte 0 picks the reader, the rest is
// the file, written to a private folder (owned by the fuzzer's user, mode 0644).
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "Brix2Settings.h"
#include "Config/ConfigFile.h"
#include "config/IniOption.h"
#include "config/SystemSetting.h"
#include "FuzzScratchDirectory.h"
#include "Grpc/LoopbackPeerSettings.h"
#include "library/Brix3Settings.h"
#include "logs/LogFilter.h"
#include "packet/PacketFormat.h"
#include "plugins/PluginListFile.h"
#include "service/settings/XANTSetting.h"
#include "Utilities/TextConversions.h"

namespace {

// Traps in builds with NDEBUG too, where assert would vanish, and the fuzzer records it as a
// crash.
void require(bool condition) {
    if (!condition) __builtin_trap();
}

// Independent of the locale, and well defined for negative char values, unlike a bare isspace
// call.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool hasBlank(const std::string& text) {
    for (char c : text)
        if (blank(c)) return true;
    return false;
}

// Addresses and ports are in network byte order as a little-endian machine reads them: 0x50C3 lies
// in memory as C3 50, which is 50000.
CPacketFormat packet(std::uint8_t protocol, bool captured) {
    CPacketFormat p;
    p.linkType = ETH_TYPE_IPV4;
    p.captured = captured;
    p.ip.protocol = protocol;
    p.ip.srcAddr = 0x010200C0;  // 192.0.2.1
    p.ip.dstAddr = 0x076433C6;  // 198.51.100.7
    p.ip.srcPort = 0x50C3;      // 50000
    p.ip.dstPort = 0xBB01;      // 443
    return p;
}

void loopbackPeers(const std::string& path) {
    const quilox::ConfigFile config(Utilities::from_utf8(path));
    for (auto service : {quilox::LoopbackService::PraxC, quilox::LoopbackService::ClientAgent,
                         quilox::LoopbackService::Client}) {
        for (const std::string& name : quilox::LoopbackPeerSettings::allowedNames(config, service)) {
            // The names come from a comma-separated list, so an empty name or a comma inside one
            // would mean it was split wrongly.
            require(!name.empty() && name.find(',') == std::string::npos);
        }
    }
}

void xantSettings(const std::string& path) {
    XANTSetting setting;
    applyXantConfig(SystemSetting(std::make_shared<IniOption>(path)), setting);
    // The entry after the last slot must stay zero however many addresses the file lists.
    require(setting.PATIP[XANT_PAT_SLOTS] == 0);
    // Whatever number the file gives, the type must end up from 1 to 3 before its name is looked
    // up.
    require(setting.AddPolicyLogType >= 1 && setting.AddPolicyLogType <= 3);
    (void)policyLogTypeName(setting.AddPolicyLogType);
}

void logFilter(const std::string& path) {
    LogFilter filter(path, 0);
    filter.read(false);
    // ICMP is 1, TCP 6 and UDP 17. The matches are ignored; the filter only has to survive the
    // lookup.
    for (std::uint8_t protocol : {0, 1, 6, 17}) {
        (void)filter.find(packet(protocol, true));
        (void)filter.find(packet(protocol, false));
    }
}

void brix2(const std::string& path) {
    Brix2::Brix2Settings settings;
    // After a failed load both keys must be all zero, so a file that breaks off halfway leaves no
    // partial key behind.
    if (settings.load(path, ::geteuid()) != 0) {
        for (unsigned char b : settings.derivationBlock()) require(b == 0);
        for (unsigned char b : settings.userMemoryKey()) require(b == 0);
    }
}

void brix3(const std::string& path) {
    Brix3::Brix3Settings settings;
    const int result = settings.load(path, ::geteuid());
    // Success means exactly that both values are present. The next check adds that a failure
    // leaves neither, which this one alone would not rule out.
    require((result == 0) == (settings.hostIdentifier().has_value() && settings.factoryReference().has_value()));
    require(result == 0 || (!settings.hostIdentifier() && !settings.factoryReference()));
}

void pluginList(const std::string& path) {
    crlib::visitListFile(path.c_str(), [](const crlib::ListLine& line) {
        require(!line.key.empty() && !hasBlank(line.key) && !hasBlank(line.value));
        require(line.has_value || line.value.empty());
        std::string name;
        crlib::algorithmOfKey(line.key, name);
        // The algorithm name must be a leading part of the key it was taken from.
        require(line.key.compare(0, name.size(), name) == 0);
        return false;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One path serves the whole run, and each input overwrites the file.
    static const std::string path = fuzzScratchDirectory().file("settings");
    // The first byte is needed to pick the reader; the file itself may be empty.
    if (size < 1 || size > 16384) return 0;
    {
        // The block closes the stream, so the contents are on disk before a reader opens the file.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    ::chmod(path.c_str(), 0644);
    // A first byte of 9 gives 3 and runs brix2. Changing the divisor sends stored inputs to other
    // readers.
    switch (data[0] % 6) {
        case 0: loopbackPeers(path); break;
        case 1: xantSettings(path); break;
        case 2: logFilter(path); break;
        case 3: brix2(path); break;
        case 4: brix3(path); break;
        default: pluginList(path); break;
    }
    return 0;
}
