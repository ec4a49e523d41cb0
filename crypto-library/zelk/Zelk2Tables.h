// Lookup tables of the table-driven Zelk2, derived at compile time from S and M.
#ifndef ZELK2_TABLES_H
#define ZELK2_TABLES_H

#include "ZelkConstants.h"

#include <array>
#include <cstdint>

namespace zelk {
namespace detail {

// table[x] = mix(sub(x) placed at bit offset shift, other bytes zero); sub is the identity when null.
constexpr std::array<uint32_t, 256> mixTable(bool inverse, int shift,
                                             const std::array<uint8_t, 256>* sub) {
    std::array<uint32_t, 256> table{};
    for (uint32_t x = 0; x < 256; ++x) {
        const uint32_t placed = static_cast<uint32_t>(sub ? (*sub)[x] : x) << shift;
        table[x] = inverse ? zelk2InvMix(placed) : zelk2Mix(placed);
    }
    return table;
}

}  // namespace detail

// M(S[x] in byte b3), ... M(S[x] in byte b0).
inline constexpr std::array<uint32_t, 256> T1 = detail::mixTable(false, 24, &S_boxTable);
inline constexpr std::array<uint32_t, 256> T2 = detail::mixTable(false, 16, &S_boxTable);
inline constexpr std::array<uint32_t, 256> T3 = detail::mixTable(false, 8, &S_boxTable);
inline constexpr std::array<uint32_t, 256> T4 = detail::mixTable(false, 0, &S_boxTable);

// M^-1(x in byte b3), M^-1(x in b2), M^-1(x in b1), M^-1(x in b0).
inline constexpr std::array<uint32_t, 256> TFk12 = detail::mixTable(true, 24, nullptr);
inline constexpr std::array<uint32_t, 256> TFk13 = detail::mixTable(true, 16, nullptr);
inline constexpr std::array<uint32_t, 256> TFk11 = detail::mixTable(true, 8, nullptr);
inline constexpr std::array<uint32_t, 256> TFk14 = detail::mixTable(true, 0, nullptr);

// TFIab[x] = TFkab[InvS[x]].
inline constexpr std::array<uint32_t, 256> TFI12 = detail::mixTable(true, 24, &InvS_boxTable);
inline constexpr std::array<uint32_t, 256> TFI13 = detail::mixTable(true, 16, &InvS_boxTable);
inline constexpr std::array<uint32_t, 256> TFI11 = detail::mixTable(true, 8, &InvS_boxTable);
inline constexpr std::array<uint32_t, 256> TFI14 = detail::mixTable(true, 0, &InvS_boxTable);

}  // namespace zelk

#endif  // ZELK2_TABLES_H
