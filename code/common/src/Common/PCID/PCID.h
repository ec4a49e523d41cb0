#pragma once

#include "PCID/HardwareSources.h"
#include "PCID/PcidRecords.h"
#include "Utilities/Binary.h"

#include <memory>
#include <sstream>
#include <string>

namespace Crypto {
class DigestEngine;
}

namespace PCIDLib {

// How many of the four compared bytes must agree. A fixed underlying type, so any number can
// be passed and refused.
enum PcidMatchMode : int
{
    OneOfFour = 0,
    TwoOfFour = 1,
    ThreeOfFour = 2,
    AllFour = 3,
};

// The machine's 8-byte PC identifier. The object's own bytes are an identifier value set by
// the constructors; generatePCID returns the machine's identifier without changing them.
class PCID : public Utilities::Binary
{
public:
    PCID();
    PCID(const unsigned char* data, unsigned int length);
    PCID(unsigned int length, unsigned char fill);
    explicit PCID(const std::string& hex);
    PCID(const PCID& other);
    PCID& operator=(const PCID& other);
    ~PCID() override;

    // Where the hardware facts are read; the running machine unless set.
    void setHardwareSources(const HardwareSources& sources);

    // Collects the four records afresh, hashes them and appends to the log. Raises
    // Crypto::CryptoException when the digest fails.
    Utilities::Binary generatePCID();

    // What was collected. It holds board, disk and firmware serials: log it at debug level
    // at most.
    std::string getLog() const;

    bool isNewPcidMatched(unsigned int value, PcidMatchMode mode) const;
    bool isMatched(const PCID& other, PcidMatchMode mode) const;

    const CpuItems& cpuItems() const { return *mCpuItems; }
    const DiskAndMemoryInfo& diskAndMemoryInfo() const { return *mDiskAndMemoryInfo; }
    const MotherboardItems& motherboardItems() const { return *mMotherboardItems; }
    const DisplayItems& displayItems() const { return *mDisplayItems; }

private:
    void makeParts();
    void copyRecords(const PCID& other);
    void fillCpuItems();
    void fillDiskAndMemoryInfo();
    void fillMotherboardItems();
    void fillDisplayItems();
    unsigned char firstDigestByte(const void* record, int length, std::string& hex);
    void logRecords();

    std::stringstream mLog;
    std::unique_ptr<CpuItems> mCpuItems;
    std::unique_ptr<DiskAndMemoryInfo> mDiskAndMemoryInfo;
    std::unique_ptr<MotherboardItems> mMotherboardItems;
    std::unique_ptr<DisplayItems> mDisplayItems;
    std::unique_ptr<Crypto::DigestEngine> mDigestEngine;
    HardwareSources mSources;
};

} // namespace PCIDLib
