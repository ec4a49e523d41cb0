#include "packet/PraxError.h"

#include <cstring>

namespace {

const char* const kNames[LAST_ERR_CODE] = {
    "OK",
    "PRAX_INVALID_CRYPTO_HANDLE",
    "PRAX_INVALID_HASHKEY_HANDLE",
    "PRAX_BUFFER_NOT_ENOUGH",
    "PRAX_ENCRYPT_ERR",
    "PRAX_ENCRYPT_HMAC_ERR",
    "PRAX_INTEGRITY_ERR",
    "PRAX_INVALID_PAD_LEN",
    "PRAX_INVALID_PAD_BYTE_CONTENT",
    "PRAX_INVALID_NEXT_HEADER",
    "PRAX_INVALID_PAYLOAD_TYPE",
    "PRAX_SET_IV_ERR",
    "PRAX_INVALID_IP_LENGTH",
    "PRAX_INVALID_UDP_LENGTH",
    "PRAX_INVALID_PAYLOAD_LENGTH",
    "PRAX_ETHERNET_LONG_PAYLOAD",
    "PRAX_SPI_NOT_FOUND",
    "PRAX_ANTIREPLAY_FAIL",
    "PRAX_CANT_FIND_INBOUND_SPAD",
    "PRAX_SHOULD_BE_SECURE",
    "PRAX_DECAPSULATED_CHECKAND_FILL_FAIL",
    "PRAX_DECAPSULATED_MATCH_FAIL",
    "PRAX_POLICY_REJECT",
    "PRAX_CHECK_AND_FILL_FAILED",
    "PRAX_NO_OSPAD_FOUND",
    "PRAX_OSPAD_SAYS_REJECT",
    "PRAX_CHECK_AND_FILL_FAILED_AFTER_ENCAP",
    "PRAX_SOME_ERROR_DURING_ENCAP",
    "PRAX_MTU_UPDATE",
    "PRAX_MTU_IS_TOO_SMALL",
    "PRAX_PACKET_TOO_BIG",
    "PRAX_FRAGMENT_ATTACK",
    "PRAX_DEFRAG_NEEDED",
    "PRAX_DEFRAG_CHECKAND_FILL_FAIL",
    "PRAX_ROUTE_UPDATE",
    "PRAX_ROUTE_REQUEST",
    "PRAX_ROUTE_REPLY_FRAG",
    "PRAX_ROUTE_REQUEST_FAIL",
    "PRAX_SENDSETMTUTOPEER",
    "PRAX_BEHIND_NAT_BUT_NO_VIRTUAL_IP_IS_ALLOWED",
    "PRAX_NAVINFO_EXIST_BUT_VIRTUAL_IP_IS_NOT_SET",
    "PRAX_FRAGMENTPART",
    "PRAX_PACKET_TO_BE_NAT_NOT_ALLOWED",
    "PRAX_POLICY_IGNORE",
    "PRAX_DECRYPT_ERR",
    "PRAX_SEQUENCE_EXHAUSTED",
};

constexpr std::size_t kTextWidth = PRAX_ERROR_TEXT_SIZE - 2;

}  // namespace

void k_getErrorMessage(int code, char* text) {
    if (text == nullptr || code < 0 || code >= LAST_ERR_CODE) {
        return;
    }
    const char* name = kNames[code];
    const std::size_t length = std::strlen(name);
    text[0] = ' ';
    std::memcpy(text + 1, name, length);
    std::memset(text + 1 + length, ' ', kTextWidth - 1 - length);
    text[kTextWidth] = '\0';
}
