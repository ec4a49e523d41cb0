#pragma once

#include "machine/ProcessTable.h"

namespace quilox {

// The process table read from /proc (or a folder laid out like it).
class ProcProcessTable : public ProcessTable {
public:
    explicit ProcProcessTable(std::string root = "/proc");

    std::vector<ProcessEntry> processes() const override;
    std::optional<ProcessOwner> ownerOf(int pid) const override;

private:
    std::string root_;
};

}  // namespace quilox
