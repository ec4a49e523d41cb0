#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace credwright {

struct CertInfo {
    std::string cn;
    std::string name;
};

struct Args {
    std::filesystem::path outDir;
    int bits = 0;
    long validSeconds = 0;
    CertInfo ca;
    std::vector<CertInfo> certInfoVec;
};

// The "Credentials Info" table.
std::ostream& operator<<(std::ostream& out, const Args& args);

}  // namespace credwright
