#include "hosts/HostDnsHandler.h"

#include <stdexcept>

namespace quilox {
namespace {

std::string recordsText(const std::vector<DNS>& records) {
    std::string text = "All dnses: ";
    for (const DNS& record : records) {
        text += record.toString();
    }
    return text;
}

}  // namespace

HostDnsHandler::HostDnsHandler(HostDnsStore& store, const HostsFile& file) : store_(store), file_(file) {}

std::string HostDnsHandler::buildHostsText(const std::string& outside, const ZoneRecords& zones) {
    return HostsFileText::build(outside, zones);
}

template <typename Change>
void HostDnsHandler::rewrite(bool backup, Change change) {
    std::lock_guard<std::mutex> lock(store_.rewriteLock());
    const std::string current = file_.read();
    if (backup) {
        backupHostDns(current);
    }
    const HostsFileText::Parsed parsed = readDefaultRecords(current);
    ZoneRecords zones = store_.zones();
    zones[HostsFileText::DEFAULTS_ZONE] = parsed.defaults;
    change(zones);
    const std::string text = buildHostsText(parsed.outside, zones);
    if (text.size() > HostsFileText::MAX_SIZE) {
        throw std::invalid_argument("The host records would make " + file_.hostsFilePath() + " larger than " +
                                    std::to_string(HostsFileText::MAX_SIZE) + " bytes.");
    }
    if (text != current) {
        file_.writeHostsFile(text);
    }
    // The file holds the new records: only now does the store.
    const ZoneRecords before = store_.zones();
    for (const auto& entry : before) {
        if (zones.count(entry.first) == 0) {
            store_.removeZone(entry.first);
        }
    }
    for (auto& [zone, records] : zones) {
        store_.setZone(zone, std::move(records));
    }
}

HostsFileText::Parsed HostDnsHandler::readDefaultRecords(const std::string& current) {
    HostsFileText::Parsed parsed = HostsFileText::parse(current);
    writeLogLine(spdlog::level::debug, Loggable::format("Add default host DNS records for zone %s with values: %s", "255",
                                             recordsText(parsed.defaults)));
    return parsed;
}

void HostDnsHandler::backupHostDns(const std::string& text) {
    writeLogLine(spdlog::level::debug, std::string("Start backing up host DNS records..."));
    std::string stored;
    for (const auto& [zone, records] : store_.zones()) {
        stored += "Zone: " + std::to_string(zone) + " " + recordsText(records) + " ;";
    }
    writeLogLine(spdlog::level::debug, Loggable::format("Host DNS records: %s", stored));
    // The copy is the file as it stands, block and all: a block without its end line
    // hides the machine's lines after it from the rewrite, and this keeps them.
    const std::string result = file_.writeBackup(text);
    writeLogLine(spdlog::level::debug, Loggable::format("Backup host DNS from %s to %s is: %s", file_.hostsFilePath(), file_.backupFilePath(),
                                             result));
    if (result == "Ok") {
        writeLogLine(spdlog::level::info, Loggable::format("A backup is created from DNS host file in %s address.",
                                                file_.backupFilePath()));
    }
}

void HostDnsHandler::setDns(const std::vector<DNS>& records, std::uint32_t zone) {
    rewrite(true, [&](ZoneRecords& zones) {
        if (!records.empty()) {
            zones[zone] = records;
        }
    });
}

void HostDnsHandler::removeDns(std::uint32_t zone) {
    if (!store_.hasZone(zone) || zone == HostsFileText::DEFAULTS_ZONE) {
        throw std::invalid_argument("Zone number " + std::to_string(std::uint64_t(zone) + 1) + " not found");
    }
    rewrite(false, [&](ZoneRecords& zones) {
        if (zone == HostsFileText::DEFAULTS_ZONE || zones.erase(zone) == 0) {
            throw std::invalid_argument("Zone number " + std::to_string(std::uint64_t(zone) + 1) + " not found");
        }
    });
}

void HostDnsHandler::removeAllZonesExceptDefaults() {
    if (store_.countZonesExceptDefaults() == 0) {
        return;
    }
    rewrite(false, [](ZoneRecords& zones) {
        for (auto it = zones.begin(); it != zones.end();) {
            it = it->first == HostsFileText::DEFAULTS_ZONE ? std::next(it) : zones.erase(it);
        }
    });
}

}  // namespace quilox
