// The screen by seed of an LCG that outputs high bits (lcg64_form): the
// states of N seeds in two vectors of 64-bit lanes, the even seeds' and
// the odd ones', whose high words one blend puts in seed order. Draw k's
// state is mul^(k+1) t plus a constant, so a block of N seeds on adds N
// mul^(k+1): the first draw's states step on each block, a later draw's
// are made from block 0's only while some lane still passes.
#include "screen/hwy_config.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "screen/lcg.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "screen/kernels.hpp"
#include "screen/simd-inl.h"

HWY_BEFORE_NAMESPACE();
namespace gen {
namespace HWY_NAMESPACE {
namespace {

// Block 0's states after each draw, by parity of seed, and what a block
// adds to them.
struct block_states {
    static constexpr int draws = round_set::vector_flips + 1;
    HWY_ALIGN uint64_t even[draws][most_lanes / 2], odd[draws][most_lanes / 2];
    uint64_t step[draws];

    block_states(const lcg64_form &g, uint32_t first, size_t N, int flips)
    {
        uint64_t t[most_lanes], mul_k = 1;
        for (size_t l = 0; l < N; ++l)
            t[l] = uint64_t{static_cast<uint32_t>(first + g.start + l)} << g.state_shift | g.offset;
        for (int k = 0; k <= flips; ++k) {
            mul_k *= g.mul;
            for (size_t l = 0; l < N; ++l) {
                uint64_t *parity = l % 2 ? odd[k] : even[k];
                parity[l / 2] = t[l] = g.mul * t[l] + g.add;
            }
            step[k] = mul_k * (uint64_t{N} << g.state_shift);
        }
    }
};

// The draws of the states e (even seeds) and o (odd ones), in seed order.
HWY_INLINE V draws_of(D d, VW e, VW o, V shift, V mask)
{
    const V hi = hn::OddEven(hn::BitCast(d, o), hn::BitCast(d, hn::ShiftRight<32>(e)));
    return hn::And(hn::Shr(hi, shift), mask);
}

// How many flips to test whether or not some lane still passes, so that
// the branch on it, which mispredicts where lanes die at random, goes
// mostly one way: as many as leave some of the lanes passing one time in
// four, or in twenty where the pairs are a power of two and a flip costs
// least.
int sure_flips(const round_set &set, size_t lanes)
{
    const int pairs = set.numbers / 2;
    const double few = (pairs & (pairs - 1)) == 0 ? 0.05 : 0.25;
    int f = 0;
    for (double left = static_cast<double>(lanes); f < set.dense && left > few && pairs > 1; left /= pairs)
        ++f;
    return f;
}

template <int Tests, flip_test::shape Shape = flip_test::any>
void run(const lcg64_form &g, uint32_t first, uint64_t count, const round_set &set, std::vector<uint32_t> &out)
{
    const D d;
    const DW dw;
    const size_t N = hn::Lanes(d);
    const uint64_t blocks = count / N;
    const int flips = set.flips > 0 ? set.dense : 0;
    const block_states start(g, first, N, flips);
    const round_test<Tests> test(set);
    const flip_test flipper(set);
    const int sure = set.flips > 0 ? sure_flips(set, N) : 0;
    const V shift = hn::Set(d, uint32_t(g.shift)), mask = hn::Set(d, g.mask);
    const auto check = [&](uint32_t s) { return lcg64_passes(g, s, set); };
    VW e0 = hn::Load(dw, start.even[0]), o0 = hn::Load(dw, start.odd[0]);
    const VW step0 = hn::Set(dw, start.step[0]);
    // With flips, each block's first draw is tested a block ahead, before
    // the branches on the block before it: its gather then waits on no
    // mispredicted branch.
    V r, p_next;
    M alive_next = flipper.first(d, draws_of(d, e0, o0, shift, mask), r, p_next);
    for (uint64_t b = 0; b < blocks; ++b) {
        const V d0 = draws_of(d, e0, o0, shift, mask);
        e0 = hn::Add(e0, step0);
        o0 = hn::Add(o0, step0);
        uint64_t passing;
        if (set.flips == 0) {
            passing = bits_of(d, test.mask(d, d0));
        } else {
            uint64_t alive = bits_of(d, alive_next);
            const V p = p_next;
            alive_next = flipper.first(d, draws_of(d, e0, o0, shift, mask), r, p_next);
            auto flip = [&](int k) {
                const VW add = hn::Set(dw, b * start.step[k]);
                const V dk = draws_of(d, hn::Add(hn::Load(dw, start.even[k]), add),
                                      hn::Add(hn::Load(dw, start.odd[k]), add), shift, mask);
                alive &= bits_of(d, flipper.template flip<Shape>(d, k - 1, p, dk));
            };
            int k = 1;
            for (; k <= sure; ++k)
                flip(k);
            for (; k <= flips && alive; ++k)
                flip(k);
            passing = alive;
        }
        push_seeds(passing, static_cast<uint32_t>(first + b * N), set.flips <= flips, check, out);
    }
    push_seeds((uint64_t{1} << (count - blocks * N)) - 1, static_cast<uint32_t>(first + blocks * N), false, check, out);
}

} // namespace

void lcg(const lcg64_form &g, uint32_t first, uint64_t count, const round_set &set, std::vector<uint32_t> &out)
{
    using fn = void (*)(const lcg64_form &, uint32_t, uint64_t, const round_set &, std::vector<uint32_t> &);
    static constexpr fn by_tests[] = {run<0>, run<1>, run<2>, run<3>, run<4>};
    // With flips, the pairs' shape fixed: the flip loop then has no
    // branch but the one on the lanes left.
    static constexpr fn by_shape[] = {run<0, flip_test::odd>, run<0, flip_test::even_pairs>,
                                      run<0, flip_test::power_pairs>};
    fn f = set.flips > 0 ? by_shape[flip_test(set).shape_of() - flip_test::odd]
                         : by_tests[set.count > 4 ? 0 : set.count];
    f(g, first, count, set, out);
}

}  // namespace HWY_NAMESPACE
}  // namespace gen
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
GEN_KERNEL_GETTER(lcg)
#endif
