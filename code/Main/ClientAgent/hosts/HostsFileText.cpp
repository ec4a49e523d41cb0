#include "hosts/HostsFileText.h"

namespace quilox {
namespace {

bool beginsWith(const std::string& line, const char* prefix) {
    return line.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The first two words of a line, when it has them.
bool readRecord(const std::string& line, DNS& record) {
    std::string words[2];
    std::size_t at = 0;
    for (std::string& word : words) {
        while (at < line.size() && isBlank(line[at])) {
            ++at;
        }
        const std::size_t start = at;
        while (at < line.size() && !isBlank(line[at])) {
            ++at;
        }
        word = line.substr(start, at - start);
        if (word.empty()) {
            return false;
        }
    }
    record = DNS(words[1], words[0]);
    return true;
}

}  // namespace

HostsFileText::Parsed HostsFileText::parse(const std::string& text) {
    Parsed parsed;
    bool inside = false;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t end = text.find('\n', position);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(position, end - position);
        position = end;
        if (beginsWith(line, BEGIN_MARKER)) {
            inside = true;
            parsed.hasBlock = true;
            const std::size_t size = parsed.outside.size();
            if (size > 0 && parsed.outside[size - 1] == '\n' && (size == 1 || parsed.outside[size - 2] == '\n')) {
                parsed.outside.pop_back();
            }
            continue;
        }
        if (beginsWith(line, END_MARKER)) {
            inside = false;
            continue;
        }
        if (inside) {
            continue;
        }
        parsed.outside += line;
        DNS record;
        if (!beginsWith(line, "#") && readRecord(line, record)) {
            parsed.defaults.push_back(record);
        }
    }
    return parsed;
}

std::string HostsFileText::build(const std::string& outside, const ZoneRecords& zones) {
    std::string block;
    for (const auto& [zone, records] : zones) {
        if (zone == DEFAULTS_ZONE) {
            continue;
        }
        for (const DNS& record : records) {
            block += "\t" + record.ip + "\t\t" + record.name + "\n";
        }
    }
    std::string text = outside;
    if (block.empty()) {
        return text;
    }
    if (!text.empty() && text.back() != '\n') {
        text += '\n';
    }
    text += "\n";
    text += std::string(BEGIN_MARKER) + " \n";
    text += block;
    text += std::string(END_MARKER) + " \n";
    return text;
}

}  // namespace quilox
