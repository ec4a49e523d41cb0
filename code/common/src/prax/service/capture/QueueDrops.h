// Packets the kernel dropped for one netfilter queue.
#pragma once

#include <cstdint>
#include <string>

constexpr const char* NFQUEUE_PROC_FILE = "/proc/net/netfilter/nfnetlink_queue";

// From the text of the queue table: queue drops (full queue) plus user drops (socket
// overflow) of the queue; 0 when the queue is not listed.
uint64_t parseQueueDrops(const std::string& table, unsigned queue);
uint64_t readQueueDrops(const std::string& path, unsigned queue);
