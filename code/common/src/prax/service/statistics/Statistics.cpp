#include "service/statistics/Statistics.h"

#include "packet/PraxError.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace quilox {
namespace {
std::mutex instanceMutex;
std::unique_ptr<Statistics> current;
// The packet path asks for the instance several times per packet: no mutex once it exists.
std::atomic<Statistics*> published{nullptr};
}  // namespace

Statistics& Statistics::instance() {
    if (Statistics* ready = published.load(std::memory_order_acquire)) {
        return *ready;
    }
    std::lock_guard<std::mutex> lock(instanceMutex);
    if (!current) {
        current = std::make_unique<Statistics>();
        published.store(current.get(), std::memory_order_release);
    }
    return *current;
}

void Statistics::release() {
    std::lock_guard<std::mutex> lock(instanceMutex);
    published.store(nullptr, std::memory_order_release);
    current.reset();
}

void Statistics::recordDecapsulateFail(int code) {
    switch (code) {
        case PRAX_INVALID_PAYLOAD_TYPE: ++df1_; break;
        case PRAX_INTEGRITY_ERR: ++df2_; break;
        case PRAX_BUFFER_NOT_ENOUGH: ++df3_; break;
        case PRAX_INVALID_NEXT_HEADER: ++df4_; break;
        case PRAX_INVALID_PAD_LEN: ++df5_; break;
        case PRAX_INVALID_PAD_BYTE_CONTENT: ++df6_; break;
        case PRAX_DECRYPT_ERR: ++df7_; break;
        case PRAX_DECAPSULATED_CHECKAND_FILL_FAIL: ++dfCheck_; break;
        case PRAX_DECAPSULATED_MATCH_FAIL: ++dfMatch_; break;
        default: break;
    }
    ++decFail_;
}

void Statistics::addLogTypeCountToResult(uint64_t count, const std::string& label, std::string& result) {
    if (count == 0) {
        return;
    }
    result += label;
    result += ": ";
    result += std::to_string(count);
    result += ' ';
}

std::string Statistics::getAllLogTypesCounts() const {
    const std::pair<const Counter*, const char*> order[] = {
        {&antiReplay_, "AntiReplay"},   {&decFail_, "DecFail"},
        {&df2_, "DF2"},                 {&df7_, "DF7"},
        {&fragment_, "Fragment"},       {&smallMtu_, "SmallMTU"},
        {&spiNotFound_, "SPINotFound"}, {&df1_, "DF1"},
        {&df3_, "DF3"},                 {&df4_, "DF4"},
        {&df5_, "DF5"},                 {&df6_, "DF6"},
        {&dfCheck_, "DFCheck"},         {&dfMatch_, "DFMatch"},
        {&encFail_, "EncFail"},         {&inSpadNotFound_, "InSpadNotFound"},
        {&outSpadNotFound_, "OutSpadNotFound"}, {&notSecure_, "NotSecure"},
        {&inReject_, "InReject"},       {&outReject_, "OutReject"},
        {&discardNonIpv4_, "DiscardNonIPv4"},
    };
    std::string result;
    for (const auto& item : order) {
        addLogTypeCountToResult(item.first->load(), item.second, result);
    }
    return result;
}

void Statistics::resetStatistics() {
    Counter* all[] = {&fragment_, &smallMtu_, &antiReplay_, &spiNotFound_, &inSpadNotFound_, &outSpadNotFound_,
                      &decFail_,  &df1_,      &df2_,        &df3_,         &df4_,            &df5_,
                      &df6_,      &df7_,      &dfCheck_,    &dfMatch_,     &encFail_,        &inReject_,
                      &outReject_, &discardNonIpv4_, &notSecure_};
    for (Counter* counter : all) {
        counter->exchange(0);
    }
}

}  // namespace quilox
