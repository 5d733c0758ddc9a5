// What every kernel shares, for each Highway target: masks as bits, the
// arithmetic mod 2^31 - 1 and mod 4011, and the tests of a vector of
// draws against a round_set. Vectors are locals only (SVE's have no size,
// so no struct or array holds one): the tests keep their constants as
// scalars, which the compiler broadcasts once where it can.

// Included once per target (foreach_target.h): the guard toggles.
#if defined(GEN_SCREEN_SIMD_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef GEN_SCREEN_SIMD_INL_H_
#undef GEN_SCREEN_SIMD_INL_H_
#else
#define GEN_SCREEN_SIMD_INL_H_
#endif

#include <cstdint>
#include <vector>

#include "hwy/highway.h"
#include "rand/glibc_model.hpp"
#include "screen/round_set.hpp"

HWY_BEFORE_NAMESPACE();
namespace gen {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<uint32_t>;
using V = hn::Vec<D>;
using M = hn::Mask<D>;
using DI = hn::RebindToSigned<D>;
using DW = hn::RepartitionToWide<D>;
using VW = hn::Vec<DW>;

// The most lanes of 32 bits on this target: masks fit 64 bits.
constexpr size_t most_lanes = HWY_MAX_BYTES / 4;
static_assert(most_lanes <= 64, "a mask's lanes are kept in 64 bits");

// bits_of: lane l of the mask is bit l; mask_of the other way.
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
// AVX-512's masks are bits already.
constexpr bool masks_are_bits = true;
HWY_INLINE uint64_t bits_of(D, M m) { return m.raw; }
HWY_INLINE M mask_of(D, uint64_t bits) { return M{static_cast<decltype(M().raw)>(bits)}; }
#else
constexpr bool masks_are_bits = false;
HWY_INLINE uint64_t bits_of(D d, M m)
{
    uint8_t b[8] = {};
    const size_t bytes = hn::StoreMaskBits(d, m, b);
    uint64_t r = 0;
    for (size_t i = 0; i < bytes; ++i)
        r |= uint64_t{b[i]} << (8 * i);
    return r;
}
HWY_INLINE M mask_of(D d, uint64_t bits)
{
    uint8_t b[8];
    for (size_t i = 0; i < 8; ++i)
        b[i] = static_cast<uint8_t>(bits >> (8 * i));
    return hn::LoadMaskBits(d, b);
}
#endif

// The lanes where v & bits is 0: one instruction on AVX-512, which
// Highway 1.0.3 does not use for this.
HWY_INLINE M none_of(D d, V v, uint32_t bits)
{
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    return M{_mm512_testn_epi32_mask(v.raw, hn::Set(d, bits).raw)};
#else
    return hn::Eq(hn::And(v, hn::Set(d, bits)), hn::Zero(d));
#endif
}

// A mask kept in memory: as bits where those are the mask, else as a
// vector, which stores and loads in one instruction each.
struct kept_mask {
    HWY_ALIGN uint32_t lanes[masks_are_bits ? 1 : most_lanes];

    HWY_INLINE void keep(D d, M m)
    {
        if (masks_are_bits)
            lanes[0] = static_cast<uint32_t>(bits_of(d, m));
        else
            hn::Store(hn::VecFromMask(d, m), d, lanes);
    }
    HWY_INLINE M get(D d) const { return masks_are_bits ? mask_of(d, lanes[0]) : hn::MaskFromVec(hn::Load(d, lanes)); }
};

// Appends values[l] + add for every lane l of bits, lowest first.
HWY_INLINE void push_lanes(uint64_t bits, const uint32_t *values, uint32_t add, std::vector<uint32_t> &out)
{
    for (; bits; bits &= bits - 1)
        out.push_back(values[__builtin_ctzll(bits)] + add);
}

// Appends seed first + l for every lane l of bits (lowest first) that
// check(seed) passes, or for every one where sure.
template <class Check>
HWY_INLINE void push_seeds(uint64_t bits, uint32_t first, bool sure, const Check &check, std::vector<uint32_t> &out)
{
    for (; bits; bits &= bits - 1) {
        const uint32_t s = first + static_cast<uint32_t>(__builtin_ctzll(bits));
        if (sure || check(s))
            out.push_back(s);
    }
}

// The low words of the 64-bit lanes of even and odd, as lanes 0, 2, ...
// and 1, 3, ...
HWY_INLINE V interleave_low(D d, VW even, VW odd)
{
    return hn::OddEven(hn::BitCast(d, hn::ShiftLeft<32>(odd)), hn::BitCast(d, even));
}

// x a mod (2^31 - 1), for x and a below 2^31: the 62-bit products folded
// to 32 bits, then once more, as 2^31 = 1 mod p.
HWY_INLINE V mul_mod_p(D d, V x, V a)
{
    const DW dw;
    const VW p64 = hn::Set(dw, rand_model::modulus);
    VW even = hn::MulEven(x, a);
    VW odd = hn::MulEven(hn::BitCast(d, hn::ShiftRight<32>(hn::BitCast(dw, x))), a);
    even = hn::Add(hn::And(even, p64), hn::ShiftRight<31>(even));
    odd = hn::Add(hn::And(odd, p64), hn::ShiftRight<31>(odd));
    const V p = hn::Set(d, rand_model::modulus);
    V r = interleave_low(d, even, odd);
    r = hn::Add(hn::And(r, p), hn::ShiftRight<31>(r));
    return hn::Min(r, hn::Sub(r, p));
}

// o % 4011 for o below 2^31: o - 4011 q, q = (o magic) >> 43.
HWY_INLINE V mod_rounds(D d, V o)
{
    const DW dw;
    const V magic = hn::Set(d, 2192992527u);
    const VW qe = hn::ShiftRight<43>(hn::MulEven(o, magic));
    const VW qo = hn::ShiftRight<43>(hn::MulEven(hn::BitCast(d, hn::ShiftRight<32>(hn::BitCast(dw, o))), magic));
    return hn::Sub(o, hn::Mul(interleave_low(d, qe, qo), hn::Set(d, uint32_t{round_modulus})));
}

// add plus draw k's sum of the 31 words w (row j: word j of every lane),
// the sum that the draw is half of, mod 2^32.
HWY_INLINE V draw_sum(D d, int k, uint32_t add, const uint32_t *w)
{
    const size_t N = hn::Lanes(d);
    const uint32_t *c = rand_model::draw_coefficients(k);
    V acc = hn::Set(d, add);
    GEN_UNROLL(31)
    for (int j = 0; j < rand_model::words; ++j)
        acc = hn::Add(acc, hn::Mul(hn::Set(d, c[j]), hn::Load(d, w + j * N)));
    return acc;
}

HWY_INLINE hn::Vec<DI> as_index(V v) { return hn::BitCast(DI(), v); }

// Which lanes' first draws (each below 2^31) are in the set. Up to four
// counts (Tests) are tried as divisibility tests: o % 4011 == R exactly
// when 4011 divides o + 4011 - R, which for x below 2^32 holds exactly when
// x 4011^-1 mod 2^32 is at most (2^32 - 1) / 4011. With Tests 0 they are
// looked up.
template <int Tests>
struct round_test {
    static constexpr uint32_t inverse = inverse_mod_2_32(round_modulus);
    const uint32_t *member;
    uint32_t offset[4] = {};

    explicit round_test(const round_set &set) : member(set.member)
    {
        for (int i = 0; i < Tests; ++i)
            offset[i] = static_cast<uint32_t>(round_modulus - set.listed[i]) * inverse;
    }

    HWY_INLINE M mask(D d, V o) const
    {
        if (Tests == 0) {
            const V in = hn::GatherIndex(d, member, as_index(mod_rounds(d, o)));
            return hn::Ne(in, hn::Zero(d));
        }
        const V m = hn::Mul(o, hn::Set(d, inverse)), limit = hn::Set(d, 0xFFFFFFFFu / round_modulus + 1);
        M hit = hn::Lt(hn::Add(m, hn::Set(d, offset[0])), limit);
        for (int i = 1; i < Tests; ++i)
            hit = hn::Or(hit, hn::Lt(hn::Add(m, hn::Set(d, offset[i])), limit));
        return hit;
    }
};

// Divisibility by d = 2^e q (q odd) with no division: d divides v exactly
// when v q^-1 mod 2^32, rotated right by e, is at most (2^32 - 1) / d
// (the rotation brings v's low bits, which must be 0, to the top).
struct divides {
    uint32_t low = 0, inverse = 1, bound = 0;  // bound: the limit plus one
    int e = 0;

    // For d >= 2.
    explicit divides(uint32_t dv = 2)
    {
        e = __builtin_ctz(dv);
        low = (uint32_t{1} << e) - 1;
        inverse = inverse_mod_2_32(dv >> e);
        bound = 0xFFFFFFFFu / dv + 1;
    }
    HWY_INLINE M test(D d, V v) const
    {
        V m = hn::Mul(v, hn::Set(d, inverse));
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
        // One instruction where there is one (Highway 1.0.3 rotates by
        // constants only).
        m = V{_mm512_rorv_epi32(m.raw, hn::Set(d, uint32_t(e)).raw)};
#else
        if (e > 0)
            m = hn::Or(hn::Shr(m, hn::Set(d, uint32_t(e))), hn::Shl(m, hn::Set(d, uint32_t(32 - e))));
#endif
        return hn::Lt(m, hn::Set(d, bound));
    }
};

// Which lanes of runs of draws pass a set that screens by its first
// flips: first() tests the round count, then flip(k) each flip while lanes
// pass. The wants of the set's dense flips are packed with the count
// (round_set::packed), so that they take no load of their own.
struct flip_test {
    const round_set &set;
    // numbers even, 2P: the pair a draw o names is (o >> 1) mod P; power:
    // P a power of two. Else it is (o mod n) >> 1, n = numbers.
    bool even, power;
    uint32_t field, plus;
    divides by;

    explicit flip_test(const round_set &s)
        : set(s), even(s.numbers % 2 == 0 || s.numbers < 2), power(false), field((1u << s.pack_bits) - 1)
    {
        const uint32_t n = static_cast<uint32_t>(s.numbers > 1 ? s.numbers : 2);
        const uint32_t P = even ? n / 2 : n;
        power = even && (P & (P - 1)) == 0;
        plus = even ? P + 1 : n + 2;
        by = divides(P);
    }

    // The lanes whose first draw o is in the set; r gets o % 4011, p the
    // count's packed wants.
    HWY_INLINE M first(D d, V o, V &r, V &p) const
    {
        r = mod_rounds(d, o);
        p = hn::GatherIndex(d, set.packed, as_index(r));
        return hn::RebindMask(d, hn::Lt(hn::BitCast(DI(), p), hn::Zero(DI())));  // bit 31: member
    }

    // How the pairs are told, where a kernel fixes it at compile time
    // (any: as the set has it).
    enum shape { any, odd, even_pairs, power_pairs };
    shape shape_of() const { return power ? power_pairs : even ? even_pairs : odd; }

    // The lanes whose draw o names pair w - 1 (w > 0).
    template <shape S = any>
    HWY_INLINE M names(D d, V w, V o) const
    {
        if (S == any ? even : S != odd) {
            // (o >> 1) - (w - 1), plus P to keep it positive.
            const V v = hn::Add(hn::ShiftRight<1>(o), hn::Sub(hn::Set(d, plus), w));
            return (S == any ? power : S == power_pairs) ? none_of(d, v, by.low)
                                                       : by.test(d, v);
        }
        // o mod n is 2w - 2, or 2w - 1 where that is below n.
        const V v = hn::Sub(hn::Add(o, hn::Set(d, plus)), hn::Add(w, w));
        const M second = hn::Lt(hn::Add(w, w), hn::Set(d, plus - 1));
        return hn::Or(by.test(d, v), hn::And(second, by.test(d, hn::Sub(v, hn::Set(d, 1u)))));
    }

    // The lanes whose draw o names the pair that flip k of their run must
    // (p as first() gave it): the packed want w is the pair plus one, or 0
    // for any.
    template <shape S = any>
    HWY_INLINE M flip(D d, int k, V p, V o) const
    {
        const V pk = hn::Shr(p, hn::Set(d, uint32_t(k * set.pack_bits)));
        const M any = none_of(d, pk, field);
        // With a power of two of pairs, the fields above w change only bits
        // above those that names() tests: one AND less.
        const V w = S == power_pairs ? pk : hn::And(pk, hn::Set(d, field));
        return hn::Or(any, names<S>(d, w, o));
    }
};

}  // namespace HWY_NAMESPACE
}  // namespace gen
HWY_AFTER_NAMESPACE();

#endif  // GEN_SCREEN_SIMD_INL_H_
