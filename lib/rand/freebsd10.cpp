// FreeBSD 10 to 12: x = (next mod 0x7ffffffe) + 1, x = 16807 x mod
// (2^31 - 1) - 1, next = x, output x. The first draw gives
// (s mod 0x7ffffffe) back: s and s + 0x7ffffffe make the same draws.
#include "family.hpp"

namespace gen {

namespace {

constexpr uint64_t p = 2147483647u, fold = 0x7ffffffe;

int freebsd10_next(rand_state &st)
{
    st.x = 16807 * (st.x % fold + 1) % p - 1;
    return static_cast<int>(st.x);
}

// Every seed with s mod 0x7ffffffe = f, in increasing order.
void seeds_of_fold(uint64_t f, std::vector<uint32_t> &out)
{
    for (uint64_t s = f; s <= 0xffffffffu; s += fold)
        out.push_back(static_cast<uint32_t>(s));
}

uint64_t fold_of(uint32_t s) { return s % fold; }

void seeds_of(uint32_t o, std::vector<uint32_t> &out)
{
    static const uint64_t unmul = pow_mod_p(16807, p - 2);
    seeds_of_fold((uint64_t{o} + 1) * unmul % p - 1, out);
}

constexpr inverse_form inverse{0x7ffffffdu, seeds_of, true, 16807, 1};

} // namespace

extern const family freebsd10{"freebsd10", "FreeBSD 10 to 12", "FreeBSD 10's rand()",
                              seed_is_state, freebsd10_next, twins_by_state<fold_of, seeds_of_fold>, &inverse};

} // namespace gen
