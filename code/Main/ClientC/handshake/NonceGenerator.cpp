/*
 * Draws 16 random bytes through Binary and copies them into a fixed-size array returned by value.
 */
#include "handshake/NonceGenerator.h"

#include <algorithm>

#include "Utilities/Binary.h"

namespace quilox
{
std::array<unsigned char, 16> NonceGenerator::get()
{
    const Utilities::Binary random(16u);
    std::array<unsigned char, 16> nonce{};
    std::copy_n(random.data(), nonce.size(), nonce.begin());
    return nonce;
}
} // namespace quilox
