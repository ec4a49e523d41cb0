#pragma once

#include "Config/Loggable.h"
#include "hosts/DnsHandler.h"
#include "hosts/HostDnsStore.h"
#include "hosts/HostsFile.h"

namespace quilox {

// Writes the zones' host records into the hosts file's block. Each change re-reads the
// file under the store's rewrite lock, keeps the machine's lines as they stand, and
// replaces the file; the store changes only once the file is written.
class HostDnsHandler : public Loggable, public DnsHandler {
public:
    HostDnsHandler(HostDnsStore& store, const HostsFile& file);

    // An empty list leaves the zone as it is but still rewrites the file. Throws
    // std::invalid_argument when the file would grow past its size limit and
    // std::runtime_error when it cannot be read or written.
    void setDns(const std::vector<DNS>& records, std::uint32_t zone) override;
    // Throws std::invalid_argument "Zone number {} not found" (zone + 1) for a zone
    // without records.
    void removeDns(std::uint32_t zone) override;
    void removeAllZonesExceptDefaults();

    // The text for the file as it stands now and the given zones.
    static std::string buildHostsText(const std::string& outside, const ZoneRecords& zones);

private:
    // Reads the file, takes its records as zone 255, lets change adjust the zones,
    // writes the result and stores it. backup first copies the file as read.
    template <typename Change>
    void rewrite(bool backup, Change change);
    // Copies the file as read to the backup path.
    void backupHostDns(const std::string& text);
    // The records of the file's own lines, which become zone 255.
    HostsFileText::Parsed readDefaultRecords(const std::string& current);

    HostDnsStore& store_;
    const HostsFile& file_;
};

}  // namespace quilox
