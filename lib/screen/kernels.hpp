// The vector kernels: each screening method written once (on Highway) and
// compiled for every target, with the same seeds in the same order on
// each. A kernel source defines its function for every target and a
// getter by target (GEN_KERNEL_GETTER); targets.cpp gathers one table
// per target.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "orbit.hpp"
#include "rand/family.hpp"
#include "round_set.hpp"

namespace gen {

// glibc's seeds [first, first + count), on one side of 2^31 and not 0,
// that pass the set, in increasing order.
using progression_kernel = void (*)(uint32_t first, uint32_t count, const round_set &, std::vector<uint32_t> &out);
// The windows [first, first + count) of the orbit (first + count at most
// rand_model::orbit_length): out[i] gets the seeds of forms[i] that pass,
// in an order of the kernel's own (the caller sorts them).
using orbit_kernel = void (*)(const orbit_form *forms, int nforms, uint64_t first, uint64_t count,
                              const round_set &, std::vector<uint32_t> *out);
// An LCG's seeds [first, first + count) that pass, in increasing order;
// its state does not wrap from 2^32 - 1 to 0 in between.
using lcg_kernel = void (*)(const lcg64_form &, uint32_t first, uint64_t count, const round_set &,
                            std::vector<uint32_t> &out);
// Of the first draws o, o + 4011, ... below hi, all of count R, of a form
// whose draw is its state: appends those whose later draws pass, in
// increasing order, as far as whole vectors go; returns the first not
// tested.
using inverse_kernel = uint64_t (*)(const inverse_form &, const round_set &, uint64_t o, uint64_t hi,
                                    std::vector<uint32_t> &draws);

struct kernel_table {
    progression_kernel progression;
    orbit_kernel orbit;
    lcg_kernel lcg;
    inverse_kernel inverse;
};

progression_kernel progression_for(int64_t target);
orbit_kernel orbit_for(int64_t target);
lcg_kernel lcg_for(int64_t target);
inverse_kernel inverse_for(int64_t target);

// The scalar tests that the kernels' tails and their last flips share.

// Whether the draws after srand(s) pass the set's screen: the first
// eight made at once, the rest only for a seed that passes those.
inline bool early_passes(const family &f, uint32_t s, const round_set &set)
{
    int d[round_set::most_flips + 1];
    int made = std::min(1 + set.flips, 8);
    first_draws(f, s, d, made);
    return set.passes_by(static_cast<uint32_t>(d[0]), [&](int k) {
        if (k >= made) {
            made = 1 + set.flips;
            first_draws(f, s, d, made);
        }
        return static_cast<uint32_t>(d[k]);
    });
}

// Whether an LCG's seed s passes the set, its draws made as they are asked
// for.
inline bool lcg64_passes(const lcg64_form &g, uint32_t s, const round_set &set)
{
    uint64_t t = uint64_t{static_cast<uint32_t>(s + g.start)} << g.state_shift | g.offset;
    auto draw = [&](int) {
        t = g.mul * t + g.add;
        return static_cast<uint32_t>(t >> 32 >> g.shift) & g.mask;
    };
    return set.passes_by(draw(0), draw);
}

} // namespace gen

// In a kernel source, after the targets (HWY_ONCE): gen::FN_for(target),
// FN's function for that Highway target, or null where this build has none.
#define GEN_KERNEL_GETTER(FN)                                       \
    namespace gen {                                                 \
    decltype(&HWY_STATIC_DISPATCH(FN)) FN##_for(int64_t target)     \
    {                                                               \
        switch (target) {                                           \
        case HWY_AVX3_DL: return HWY_CHOOSE_AVX3_DL(FN);            \
        case HWY_AVX3: return HWY_CHOOSE_AVX3(FN);                  \
        case HWY_AVX2: return HWY_CHOOSE_AVX2(FN);                  \
        case HWY_SSE4: return HWY_CHOOSE_SSE4(FN);                  \
        case HWY_SVE2: return HWY_CHOOSE_SVE2(FN);                  \
        case HWY_SVE: return HWY_CHOOSE_SVE(FN);                    \
        case HWY_NEON: return HWY_CHOOSE_NEON(FN);                  \
        case HWY_EMU128: return HWY_CHOOSE_FALLBACK(FN);            \
        default: return nullptr;                                    \
        }                                                           \
    }                                                               \
    }
