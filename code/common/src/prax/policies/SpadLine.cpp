/*
 * Turns one line of text into a policy entry. toSpadEntry splits the line into lower-case words,
 * checks the leading keyword and hands a LineReader to parseFields, which fills the entry field by
 * field in a fixed order. The reader owns the words and a position that moves forward with each
 * word taken, so the order of calls is the grammar of the line. A malformed word throws LineError,
 * which toSpadEntry turns into a null result and a reason. Addresses and ports are stored in
 * network order.
 */
#include "policies/SpadLine.h"

#include "policies/PolicyAlgorithms.h"

#include <arpa/inet.h>
#include <openssl/crypto.h>

#include <cctype>
#include <optional>
#include <vector>

namespace {

// Thrown by LineReader and caught in toSpadEntry, so it does not leave this code.
struct LineError {
    std::string reason;
};

// Splits at white space, so runs of blanks give no empty words. Lower-casing here is what lets
// later code compare with "me", "out" or "apply" directly and lets hexDigit do without A to F.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> result;
    std::string word;
    for (char c : line) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty()) {
                result.push_back(word);
                word.clear();
            }
        } else {
            word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    if (!word.empty()) {
        result.push_back(word);
    }
    return result;
}

// Accepts digits only: no sign, blank or empty text. Ten digits are enough for 4294967295 and
// cannot overflow the 64-bit sum, so the range test can wait until after the loop; 4294967296 is
// then refused for a 32-bit field. Leading zeros count towards the ten.
std::optional<uint64_t> decimal(const std::string& text, uint64_t max) {
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > max) {
        return std::nullopt;
    }
    return value;
}

std::optional<uint32_t> dottedAddress(const std::string& text) {
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) {
        return std::nullopt;
    }
    // inet_pton leaves the address in network order, which is how the entry keeps it.
    return address.s_addr;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Hands out the words one at a time. Neither peek nor take checks the position, so a caller must
// see more() return true first; the methods below each take their first word on that promise.
class LineReader {
public:
    explicit LineReader(std::vector<std::string> w) : words_(std::move(w)) {}
    // Lines carry keys: the words are wiped when the reader goes.
    ~LineReader() {
        for (std::string& word : words_) {
            OPENSSL_cleanse(word.data(), word.size());
        }
    }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool more() const { return next_ < words_.size(); }
    const std::string& peek() const { return words_[next_]; }
    // The reference stays valid while later words are taken, because the vector is not changed
    // after construction.
    const std::string& take() { return words_[next_++]; }

    uint32_t address(const char* field) {
        const std::string& word = take();
        if (word == "me") {
            return SPAD_ADDRESS_ME;
        }
        return dotted(word, field);
    }

    uint32_t dotted(const std::string& word, const char* field) {
        const auto value = dottedAddress(word);
        if (!value) {
            throw LineError{std::string(field) + " is not a dotted IPv4 address"};
        }
        return *value;
    }

    // "me" or a dotted address, then "/prefix" or a dotted mask as the next word.
    void selector(const char* field, uint32_t& address, uint32_t& mask) {
        // Without a slash, find gives npos and substr returns the whole word, so both spellings
        // share the code below. The address is stored as written, without clearing the bits
        // outside the mask.
        const std::string word = take();
        const auto slash = word.find('/');
        const std::string base = word.substr(0, slash);
        address = base == "me" ? SPAD_ADDRESS_ME : dotted(base, field);
        if (slash != std::string::npos) {
            const auto prefix = decimal(word.substr(slash + 1), 32);
            if (!prefix) {
                throw LineError{std::string(field) + " has a prefix length outside 0 to 32"};
            }
            // Prefix 0 needs its own case because shifting a 32-bit value by 32 is undefined. For
            // /24 the shift is by 8, giving 0xFFFFFF00, which htonl stores as 255.255.255.0.
            mask = *prefix == 0 ? 0 : htonl(0xFFFFFFFFu << (32 - *prefix));
        } else if (more()) {
            // If the line ends after the address, the mask keeps the value the entry already had.
            mask = dotted(take(), field);
        }
    }

    uint32_t number(const char* field, uint64_t max) {
        const auto value = decimal(take(), max);
        if (!value) {
            throw LineError{std::string(field) + " is not a number up to " + std::to_string(max)};
        }
        return static_cast<uint32_t>(*value);
    }

    // "from", one separator character, "to"; both stored as network-order ports.
    void ports(const char* field, uint32_t& from, uint32_t& to) {
        const std::string& word = take();
        // The first non-digit ends the first port and is skipped whatever it is: in "1024-65535"
        // digits is 4 and the second port starts at index 5. A lone "80" has no second part and is
        // refused; one port is written "80-80".
        std::size_t digits = 0;
        while (digits < word.size() && std::isdigit(static_cast<unsigned char>(word[digits]))) {
            ++digits;
        }
        const auto first = decimal(word.substr(0, digits), 65535);
        const auto second = digits + 1 < word.size() ? decimal(word.substr(digits + 1), 65535)
                                                     : std::nullopt;
        if (!first || !second) {
            throw LineError{std::string(field) + " is not a port range such as 1024-65535"};
        }
        from = htons(static_cast<uint16_t>(*first));
        to = htons(static_cast<uint16_t>(*second));
    }

    // Any word other than "1" counts as off and raises no error.
    bool flag() { return take() == "1"; }

    void key(const char* field, unsigned char* key) {
        const std::string& word = take();
        // The length limit keeps i / 2 inside the entry's key array, and the even count guarantees
        // that word[i + 1] exists. A shorter key fills just the front of the array; the remaining
        // bytes are left untouched.
        if (word.size() > SPAD_KEY_HEX_DIGITS || word.size() % 2 != 0) {
            throw LineError{std::string(field) + " is not an even number of at most 128 hexadecimal digits"};
        }
        for (std::size_t i = 0; i < word.size(); i += 2) {
            const int high = hexDigit(word[i]);
            const int low = hexDigit(word[i + 1]);
            if (high < 0 || low < 0) {
                throw LineError{std::string(field) + " holds a character that is not a hexadecimal digit"};
            }
            // Two digits make one byte, the high half first: "a3" gives 10 << 4 | 3, which is 163.
            key[i / 2] = static_cast<unsigned char>(high << 4 | low);
        }
    }

    uint32_t algorithm(bool cipher) {
        const std::string& word = take();
        // Id 0 means no algorithm, and only a cipher may ask for it by this word. For a hash,
        // "none" goes through the name lookup like any other word.
        if (cipher && word == "none") {
            return 0;
        }
        const uint32_t id = policyAlgorithmId(word);
        // Returning 0 here would make a misspelt cipher look like a deliberate "none".
        return id == 0 ? 1 : id;  // an unknown name: an id no algorithm has
    }

    // "me" or a dotted address, optionally ":port".
    void endpoint(const char* field, uint32_t hostAddress, uint16_t tunnelPort, uint32_t& address,
                  uint16_t& port) {
        const std::string word = take();
        const auto colon = word.find(':');
        const std::string base = word.substr(0, colon);
        address = base == "me" ? hostAddress : dotted(base, field);
        // tunnelPort is already in network order, so it is stored as it comes; a port written in
        // the line goes through htons below.
        port = tunnelPort;
        if (colon != std::string::npos) {
            const auto value = decimal(word.substr(colon + 1), 65535);
            if (!value) {
                throw LineError{std::string(field) + " has a port that is not a number up to 65535"};
            }
            port = htons(static_cast<uint16_t>(*value));
        }
    }

private:
    std::vector<std::string> words_;
    std::size_t next_ = 0;
};

// A line may stop after any field: each more() test returns early and leaves the remaining fields
// as the entry was constructed. A field that is present but malformed throws instead, and the
// caller then drops the whole entry.
void parseFields(LineReader& in, CSPADEntry& entry, uint16_t tunnelPort, uint32_t hostAddress) {
    if (!in.more()) {
        return;
    }
    // The user id is optional, so the word is peeked at first. In "prax_spad 1001 out" it is taken
    // as the id; in "prax_spad out" it is not a number and stays in place for the direction.
    if (const auto user = decimal(in.peek(), 0xFFFFFFFFu)) {
        entry.userId = static_cast<uint32_t>(*user);
        in.take();
    }
    if (!in.more()) {
        return;
    }
    entry.type = in.take() == "out" ? SPAD_GENERAL_OUTBOUND : SPAD_GENERAL_INBOUND;
    if (!in.more()) {
        return;
    }
    in.selector("source", entry.srcAddr, entry.srcMask);
    if (!in.more()) {
        return;
    }
    in.selector("destination", entry.dstAddr, entry.dstMask);
    if (!in.more()) {
        return;
    }
    entry.protocol = in.number("protocol", 255);
    if (!in.more()) {
        return;
    }
    in.ports("source ports", entry.srcPortFrom, entry.srcPortTo);
    if (!in.more()) {
        return;
    }
    in.ports("destination ports", entry.dstPortFrom, entry.dstPortTo);
    if (!in.more()) {
        return;
    }
    entry.vipWord = in.dotted(in.take(), "virtual address");
    if (!in.more()) {
        return;
    }
    const std::string& action = in.take();
    // A word that is neither "forward" nor "apply" rejects, so a misspelt action does not let
    // traffic through.
    entry.action = action == "forward" ? ACTION_FORWARD : action == "apply" ? ACTION_APPLY : ACTION_REJECT;
    // The order of this array is the order of the flags in the line.
    uint8_t* flags[] = {&entry.srcRange, &entry.dstRange, &entry.compression};
    for (uint8_t* flag : flags) {
        if (!in.more()) {
            return;
        }
        *flag = in.flag() ? 1 : 0;
    }
    // Algorithms, keys and tunnel fields belong to ACTION_APPLY; for other actions any further
    // words are left unread.
    if (entry.action != ACTION_APPLY || !in.more()) {
        return;
    }
    entry.hashAlg = in.algorithm(false);
    if (!in.more()) {
        return;
    }
    in.key("hash key", entry.hashKey);
    if (!in.more()) {
        return;
    }
    entry.cipherAlg = in.algorithm(true);
    if (!in.more()) {
        return;
    }
    // A key word is expected here even after cipher "none"; without it the NAT address would be
    // read as the key.
    in.key("cipher key", entry.cipherKey);
    if (!in.more()) {
        return;
    }
    entry.natAddr = in.dotted(in.take(), "NAT address");
    if (!in.more()) {
        return;
    }
    entry.sa.spi = in.number("SPI", 0xFFFFFFFFu);
    // Outer addresses are read for outbound entries alone.
    if (entry.type != SPAD_GENERAL_OUTBOUND || !in.more()) {
        return;
    }
    in.endpoint("outer source", hostAddress, tunnelPort, entry.sa.ip.srcAddr, entry.sa.udp.srcPort);
    // The outer address is kept twice, in the tunnel header and in the entry's own field, and both
    // must agree.
    entry.outerSrc = entry.sa.ip.srcAddr;
    if (!in.more()) {
        return;
    }
    in.endpoint("outer destination", hostAddress, tunnelPort, entry.sa.ip.dstAddr, entry.sa.udp.dstPort);
    entry.outerDst = entry.sa.ip.dstAddr;
}

}  // namespace

std::unique_ptr<CSPADEntry> toSpadEntry(const std::string& line, uint16_t tunnelPort,
                                        uint32_t hostAddress, std::string* error) {
    if (error != nullptr) {
        error->clear();
    }
    // Built outside the try block, so the words are wiped on every way out, including after a
    // parse error.
    LineReader in(words(line));
    if (!in.more() || in.take() != "prax_spad") {
        return nullptr;
    }
    auto entry = std::make_unique<CSPADEntry>();
    try {
        parseFields(in, *entry, tunnelPort, hostAddress);
    } catch (const LineError& e) {
        if (error != nullptr) {
            *error = e.reason;
        }
        // The partly filled entry is freed with its unique_ptr, so a caller never sees half a
        // line.
        return nullptr;
    }
    return entry;
}
