// glibc's screen by seed: the words of seed s + 1 are those of seed s plus
// a constant each, mod 2^31 - 1 (on one side of 2^31), so a vector of N
// seeds steps to the next N by adding N times the constants.
#include "screen/hwy_config.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "screen/progression.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include <utility>

#include "screen/kernels.hpp"
#include "screen/simd-inl.h"

HWY_BEFORE_NAMESPACE();
namespace gen {
namespace HWY_NAMESPACE {
namespace {

using rand_model::modulus;
using rand_model::words;

// Draw 0's sum of the words w, while the next block's words go to next:
// one pass over the words, as the sum's products are most of the cost.
// The coefficients and steps come as rows of N lanes: loads that the
// multiply and add take as operands, where a broadcast would cost an
// instruction of its own (AVX2).
HWY_INLINE V first_sum_and_step(D d, const uint32_t *w, uint32_t *next, const uint32_t *coef, const uint32_t *step)
{
    const size_t N = hn::Lanes(d);
    const V p = hn::Set(d, modulus);
    // Word 0 steps with no modulus.
    const V x0 = hn::Load(d, w);
    hn::Store(hn::Add(x0, hn::Load(d, step)), d, next);
    V acc = hn::Mul(hn::Load(d, coef), x0);
    GEN_UNROLL(31)
    for (int j = 1; j < words; ++j) {
        const V x = hn::Load(d, w + j * N), y = hn::Add(x, hn::Load(d, step + j * N));
        acc = hn::Add(acc, hn::Mul(hn::Load(d, coef + j * N), x));
        hn::Store(hn::Min(y, hn::Sub(y, p)), d, next + j * N);
    }
    return acc;
}

template <int Tests>
void run(uint32_t first, uint32_t count, const round_set &set, std::vector<uint32_t> &out)
{
    const D d;
    const size_t N = hn::Lanes(d);
    const uint32_t blocks = static_cast<uint32_t>(count / N);
    // This block's words and the next block's, in turn.
    HWY_ALIGN uint32_t words_a[words * most_lanes], words_b[words * most_lanes];
    HWY_ALIGN uint32_t step[words * most_lanes], coef[words * most_lanes];
    uint32_t *w = words_a, *next = words_b;
    const uint32_t *a = rand_model::word_steps();
    for (size_t l = 0; l < N; ++l) {
        uint32_t x[words];
        rand_model::seed_words(first + static_cast<uint32_t>(l), x);
        for (int j = 0; j < words; ++j)
            w[j * N + l] = x[j];
    }
    for (size_t i = 0; i < words * N; ++i) {
        const size_t j = i / N;
        step[i] = j == 0 ? static_cast<uint32_t>(N) : static_cast<uint32_t>(N * a[j] % modulus);
        coef[i] = rand_model::draw_coefficients(0)[j];
    }
    const round_test<Tests> test(set);
    const flip_test flips(set);
    const auto check = [&](uint32_t s) { return early_passes(glibc_family(), s, set); };
    for (uint32_t b = 0; b < blocks; ++b, std::swap(w, next)) {
        const V o = hn::ShiftRight<1>(first_sum_and_step(d, w, next, coef, step));
        uint64_t passing;
        if (set.flips == 0) {
            passing = bits_of(d, test.mask(d, o));
        } else {
            V r, pk;
            M alive = flips.first(d, o, r, pk);
            for (int k = 0; k < set.dense && !hn::AllFalse(d, alive); ++k)
                alive = hn::And(alive, flips.flip(d, k, pk, hn::ShiftRight<1>(draw_sum(d, k + 1, 0, w))));
            passing = bits_of(d, alive);
        }
        push_seeds(passing, first + b * static_cast<uint32_t>(N), set.flips <= set.dense, check, out);
    }
    push_seeds((uint64_t{1} << (count - blocks * N)) - 1, first + blocks * static_cast<uint32_t>(N), false, check, out);
}

} // namespace

void progression(uint32_t first, uint32_t count, const round_set &set, std::vector<uint32_t> &out)
{
    using fn = void (*)(uint32_t, uint32_t, const round_set &, std::vector<uint32_t> &);
    static constexpr fn by_tests[] = {run<0>, run<1>, run<2>, run<3>, run<4>};
    (set.flips > 0 || set.count > 4 ? run<0> : by_tests[set.count])(first, count, set, out);
}

}  // namespace HWY_NAMESPACE
}  // namespace gen
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
GEN_KERNEL_GETTER(progression)
#endif
