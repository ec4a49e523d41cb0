/*
 * Reads the kernel's queue table into one string and scans it row by row, so the parsing itself
 * needs no file.
 */
#include "service/capture/QueueDrops.h"

#include <fstream>
#include <sstream>

uint64_t parseQueueDrops(const std::string& table, unsigned queue) {
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        unsigned long long number = 0, portId = 0, total = 0, mode = 0, range = 0, queueDropped = 0, userDropped = 0;
        // A row that doesn't yield seven numbers fails the extraction and is skipped. Columns six
        // and seven are added: 17 and 4 give 21.
        if (fields >> number >> portId >> total >> mode >> range >> queueDropped >> userDropped && number == queue) {
            return queueDropped + userDropped;
        }
    }
    return 0;
}

uint64_t readQueueDrops(const std::string& path, unsigned queue) {
    std::ifstream file(path);
    if (!file) {
        return 0;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return parseQueueDrops(text.str(), queue);
}
