// Each user's per-address entry lists: user id to the (map type, address) of every list that
// holds an entry of the user, each list once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class PeerIDMap {
public:
    using Record = std::pair<uint32_t, uint32_t>;  // map type, key address
    using Records = std::vector<Record>;
    // Takes a user's entries out of the lists its records name.
    using Remover = std::function<void(uint32_t userId, const Records& records)>;

    // Notes that the list of `type` under `address` holds an entry of the user.
    void record(uint32_t userId, uint32_t type, uint32_t address);
    // The user's records; null when the user has none.
    const Records* find(uint32_t userId) const;
    void erase(uint32_t userId);
    std::size_t size() const { return users_.size(); }
    // Removes every recorded user's entries through `remove`, then forgets them all.
    void clear(const Remover& remove);

private:
    std::map<uint32_t, Records> users_;
};
