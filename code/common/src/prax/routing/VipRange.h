// Which addresses of a range the virtual-address pool hands out, without listing them.
#pragma once

#include <cstdint>

// Host order. Last byte neither 0 nor 255; first byte 1 to 223 and not 127.
bool IsPoolAddress(uint32_t address);

// Pool addresses in [first, last], host order, both ends included.
uint64_t CountPoolAddresses(uint32_t first, uint32_t last);

// The lowest pool address in [from, last]; false when there is none.
bool NextPoolAddress(uint32_t from, uint32_t last, uint32_t& address);
