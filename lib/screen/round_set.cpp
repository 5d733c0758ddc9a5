/*
 * Fills a round_set: add marks a wanted count in member, packed's bit 31 and listed, and
 * screen_flips sizes the flip wants and their packed fields.
 */
#include "round_set.hpp"

#include <algorithm>

namespace gen {

void round_set::add(int R)
{
    // A count added twice is listed once.
    if (member[R])
        return;
    member[R] = 1;
    packed[R] |= 1u << 31;
    listed[count++] = R;
}

void round_set::screen_flips(int f, int n)
{
    flips = std::min(f, most_flips);
    numbers = n;
    want.assign(static_cast<size_t>(flips), std::vector<int>(round_modulus, -1));
    // The pairs plus one go up to ((n - 1) | 1) / 2 + 1.
    const int most = ((n - 1) | 1) / 2 + 1;
    pack_bits = 1;
    // For n = 10, most is 5, so pack_bits is 3.
    while ((1 << pack_bits) <= most)
        ++pack_bits;
    // Packed wants must stay below bit 31: 31 / 3 gives 10 flips.
    packed_flips = std::min(flips, 31 / pack_bits);
    dense = std::min(packed_flips, vector_flips);
}


} // namespace gen
