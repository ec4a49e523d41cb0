#include "policies/PeerIDMap.h"

#include <algorithm>

void PeerIDMap::record(uint32_t userId, uint32_t type, uint32_t address) {
    Records& records = users_[userId];
    const Record added{type, address};
    if (std::find(records.begin(), records.end(), added) == records.end()) {
        records.push_back(added);
    }
}

const PeerIDMap::Records* PeerIDMap::find(uint32_t userId) const {
    const auto found = users_.find(userId);
    return found == users_.end() ? nullptr : &found->second;
}

void PeerIDMap::erase(uint32_t userId) {
    users_.erase(userId);
}

void PeerIDMap::clear(const Remover& remove) {
    for (const auto& [userId, records] : users_) {
        remove(userId, records);
    }
    users_.clear();
}
