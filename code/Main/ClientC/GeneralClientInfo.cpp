/*
 * Fills a client information message from two kinds of data. The mode, addresses, port and driver
 * type are fixed at construction, while the workstation's details are asked of the sources object
 * at each fill. The object itself does not change, so it can fill several messages.
 */
#include "GeneralClientInfo.h"

#include "Protocol/ClientVersion.h"
#include "messages.pb.h"

namespace quilox
{
GeneralClientInfo::GeneralClientInfo(ClientRunningMode mode, std::string localIp, std::string serverIp,
                                     std::uint16_t keepAlivePort, std::uint8_t driverType, ClientInfoSources sources)
    : mMode(mode),
      mLocalIp(std::move(localIp)),
      mServerIp(std::move(serverIp)),
      mKeepAlivePort(keepAlivePort),
      mDriverType(driverType),
      mSources(std::move(sources))
{
}

void GeneralClientInfo::fillBuffer(messages::ClientInfo* info) const
{
    info->set_pcid(mSources.pcid());
    auto* os = info->mutable_os_version();
    os->set_version(mSources.osVersion());
    os->set_edition(0);
    os->set_build_number(0);
    // Only the first six characters count: "x86_64" gives true, "aarch64" gives false, and a
    // shorter name cannot match.
    os->set_x64(mSources.machine().compare(0, 6, "x86_64") == 0);
    info->set_domain_name(mSources.environmentVariable("\"userdomain\""));
    info->set_host_name(mSources.environmentVariable("\"computername\""));
    info->set_user_name(mSources.environmentVariable("\"username\""));
    info->set_driver_type(mDriverType);
    info->set_vendor_id(4);
    info->set_client_type(0);
    ClientVersion::fill(info->mutable_client_version());
    info->set_client_running_mode(static_cast<std::uint32_t>(mMode));
    // The local IP is the key of this lookup. The result is passed on with its length, so a zero
    // byte inside it does not cut it short.
    const auto mac = mSources.macAddress(mLocalIp);
    info->set_mac_address(mac.data(), mac.size());
    info->set_real_ip(mLocalIp);
    info->set_server_ip(mServerIp);
    info->set_running_place("Real");
    info->set_is_qc_protection_version(false);
    info->set_time_zone_info(mSources.timeZone());
    info->set_language_info(mSources.language());
    info->set_resolution_info(mSources.resolution());
    info->set_default_browser(mSources.defaultBrowser());
    info->set_keep_alive_port(mKeepAlivePort);
}
} // namespace quilox
