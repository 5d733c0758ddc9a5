// FreeBSD 13 and later: rand() keeps 31 words of its own, stepped as
// glibc's are, but seeded differently: w0 = s, then w_i = g(w_(i-1)) with
// g(x) = (16807 ((x mod 0x7ffffffe) + 1) mod (2^31 - 1)) - 1; then 310
// outputs are discarded.
//
// With u = (s mod 0x7ffffffe) + 1 the words w_i + 1 (i >= 1) walk the
// orbit of 16807 from u on, so the orbit walk screens it too: the seed
// u - 1 and its twin u - 1 + 0x7ffffffe share the words from w1 on, and
// each window's sum is glibc's less the sum of the coefficients (every
// word is one less). The seeds 2^32 - 4 to 2^32 - 1 (u from 1 to 4 a third
// time) are on no window.
#include "family.hpp"
#include "glibc_model.hpp"

namespace gen {

namespace {

constexpr uint32_t fold = 0x7ffffffeu;

void words_of(uint32_t s, uint32_t w[31])
{
    // w_i + 1 = 16807^i u mod p.
    w[0] = s;
    rand_model::orbit_words(s % fold + 1, w);
    for (int i = 1; i < 31; ++i)
        --w[i];
}

// Every word one less than the window's; the twin's first word fold more.
constexpr orbit_place place{0u - 1, fold, {0xfffffffcu, 0xfffffffdu, 0xfffffffeu, 0xffffffffu}};

} // namespace

extern const family freebsd{"freebsd", "FreeBSD 13 and later", "FreeBSD's rand()",
                            additive_seed<words_of>, additive_next, nullptr, nullptr, nullptr, &place, nullptr,
                            additive_first<words_of>};

} // namespace gen
