// The whole range of a generator whose draw is its state (inverse_form
// with draw_is_state), for a set screened by flips: the first draws of one
// count, 4011 apart, in four vectors, their later draws stepped side by
// side (each step waits on a multiply mod 2^31 - 1, so four chains keep
// the multiplier busy).
#include "screen/hwy_config.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "screen/inverse.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "screen/kernels.hpp"
#include "screen/simd-inl.h"

HWY_BEFORE_NAMESPACE();
namespace gen {
namespace HWY_NAMESPACE {

uint64_t inverse(const inverse_form &inv, const round_set &set, uint64_t o, uint64_t hi,
                 std::vector<uint32_t> &draws)
{
    const D d;
    const size_t N = hn::Lanes(d);
    const size_t R = o % round_modulus;
    // The pairs plus one that R's flips want (-1 where any will do), up to
    // the last that names one.
    int want[round_set::most_flips], last = 0;
    for (int k = 0; k < set.flips; ++k) {
        want[k] = set.want[static_cast<size_t>(k)][R];
        if (want[k] > 0)
            last = k + 1;
    }
    const flip_test test(set);
    const V apart = hn::Mul(hn::Iota(d, 0), hn::Set(d, uint32_t{round_modulus}));
    const V mul = hn::Set(d, inv.mul), add = hn::Set(d, inv.add);
    const uint64_t group = 4 * N * round_modulus;
    auto next = [&](V x) HWY_ATTR { return hn::Sub(mul_mod_p(d, hn::Add(x, add), mul), add); };
    for (; o + group - round_modulus < hi; o += group) {
        const uint32_t o32 = static_cast<uint32_t>(o), span = static_cast<uint32_t>(N * round_modulus);
        V x0 = hn::Add(hn::Set(d, o32), apart), x1 = hn::Add(hn::Set(d, o32 + span), apart);
        V x2 = hn::Add(hn::Set(d, o32 + 2 * span), apart), x3 = hn::Add(hn::Set(d, o32 + 3 * span), apart);
        M a0 = hn::FirstN(d, N), a1 = a0, a2 = a0, a3 = a0;
        for (int k = 0; k < last; ++k) {
            x0 = next(x0);
            x1 = next(x1);
            x2 = next(x2);
            x3 = next(x3);
            if (want[k] <= 0)
                continue;
            const V w = hn::Set(d, static_cast<uint32_t>(want[k]));
            a0 = hn::And(a0, test.names(d, w, x0));
            a1 = hn::And(a1, test.names(d, w, x1));
            a2 = hn::And(a2, test.names(d, w, x2));
            a3 = hn::And(a3, test.names(d, w, x3));
            if (hn::AllFalse(d, hn::Or(hn::Or(a0, a1), hn::Or(a2, a3))))
                break;
        }
        const uint64_t bits[4] = {bits_of(d, a0), bits_of(d, a1), bits_of(d, a2), bits_of(d, a3)};
        for (int v = 0; v < 4; ++v)
            for (uint64_t m = bits[v]; m; m &= m - 1)
                draws.push_back(o32 + static_cast<uint32_t>((v * N + __builtin_ctzll(m)) * round_modulus));
    }
    return o;
}

}  // namespace HWY_NAMESPACE
}  // namespace gen
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
GEN_KERNEL_GETTER(inverse)
#endif
