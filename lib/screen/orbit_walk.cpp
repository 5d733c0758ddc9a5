// The orbit walk: the whole range of the 31-word generators, as N
// stretches of the orbit side by side, one in each lane. Row m of a
// buffer holds word m of every stretch; window n's sum for draw k is
// that of c_k,t times row n + t. Four windows a step share their rows'
// loads and, two by two, their products (pair_taps); each new row is
// 16807^8 times the row eight before it, so that none waits on the one
// before. Draws after the first are summed only for windows where some
// lane still passes, and where the flips read only a sum's low 16 bits,
// in 16-bit lanes: two windows to a vector, a product an instruction.
#include "screen/hwy_config.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "screen/orbit_walk.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "hwy/aligned_allocator.h"
#include "screen/kernels.hpp"
#include "screen/simd-inl.h"

HWY_BEFORE_NAMESPACE();
namespace gen {
namespace HWY_NAMESPACE {
namespace {

using rand_model::words;

constexpr int group = 4;                    // windows a step, as group_sums makes them
constexpr int rows = words + group - 1;    // the rows a step reads
constexpr int run = 256;                    // steps between moves of the buffer

using D16 = hn::Repartition<uint16_t, D>;
using V16 = hn::Vec<D16>;

// What a flip screen's later sums read besides the words: nothing; halves
// (row m the low 16 bits of words m, in lanes 0 .. N - 1 of 16 bits, and
// m + 1, in lanes N .. 2N - 1); or, with VNNI, bytes (lane l of row m the
// low bytes of words m to m + 3 of lane l). Either takes 4N bytes a row.
enum class low_rows { none, halves, bytes };

// The rows a step reads: words x, their differences e, and the low rows h.
struct step_rows {
    const uint32_t *x, *e, *h;
};

// A draw's coefficients as Karatsuba's factors for two windows at once:
// with e_m = x_m - x_(m+1), each pair of taps (a, b) = (c_2j, c_2j+1) gives
// windows n and n + 1 as a u + b v = (a + b) v + a e_u and a v + b w =
// (a + b) v - b e_v (u, v, w = x_(n+2j) .. x_(n+2j+2)): three products for
// four. Tap 30 alone.
struct pair_taps {
    static constexpr int pairs = words / 2;
    uint32_t sum[pairs], even[pairs], odd[pairs], last;

    explicit pair_taps(const uint32_t *c)
    {
        for (int j = 0; j < pairs; ++j) {
            sum[j] = c[2 * j] + c[2 * j + 1];
            even[j] = c[2 * j];
            odd[j] = 0u - c[2 * j + 1];
        }
        last = c[words - 1];
    }
};

// The sums of windows n .. n + group - 1 into y (group rows of N), with
// add: rows n .. n + rows - 1 of the words x and their differences e.
HWY_INLINE void group_sums(D d, const pair_taps &k, uint32_t add, const uint32_t *x, const uint32_t *e,
                           uint32_t *y)
{
    const size_t N = hn::Lanes(d);
    auto row = [&](const uint32_t *r, int m) HWY_ATTR { return hn::Load(d, r + m * N); };
    V y0 = hn::Set(d, add), y1 = y0, y2 = y0, y3 = y0;
    GEN_UNROLL(16)
    for (int j = 0; j < pair_taps::pairs; ++j) {
        const V sum = hn::Set(d, k.sum[j]), even = hn::Set(d, k.even[j]), odd = hn::Set(d, k.odd[j]);
        const V m0 = hn::Mul(sum, row(x, 2 * j + 1));
        y0 = hn::Add(y0, hn::Add(m0, hn::Mul(even, row(e, 2 * j))));
        y1 = hn::Add(y1, hn::Add(m0, hn::Mul(odd, row(e, 2 * j + 1))));
        const V m1 = hn::Mul(sum, row(x, 2 * j + 3));
        y2 = hn::Add(y2, hn::Add(m1, hn::Mul(even, row(e, 2 * j + 2))));
        y3 = hn::Add(y3, hn::Add(m1, hn::Mul(odd, row(e, 2 * j + 3))));
    }
    const V last = hn::Set(d, k.last);
    hn::Store(hn::Add(y0, hn::Mul(last, row(x, words - 1))), d, y);
    hn::Store(hn::Add(y1, hn::Mul(last, row(x, words))), d, y + N);
    hn::Store(hn::Add(y2, hn::Mul(last, row(x, words + 1))), d, y + 2 * N);
    hn::Store(hn::Add(y3, hn::Mul(last, row(x, words + 2))), d, y + 3 * N);
}

// Draw k's sums modulo 2^16 of windows n and n + 1 (the low and high
// halves), from halves row n, widened into y and y + N.
HWY_INLINE void pair_sums(D d, int k, uint32_t add, const uint32_t *rows, uint32_t *y)
{
    const auto *h = reinterpret_cast<const uint16_t *>(rows);
    const D16 d16;
    const hn::Rebind<uint16_t, D> dh;
    const size_t N2 = hn::Lanes(d16);
    const uint32_t *c = rand_model::draw_coefficients(k);
    V16 s = hn::Set(d16, static_cast<uint16_t>(add));
    GEN_UNROLL(31)
    for (int t = 0; t < words; ++t)
        s = hn::Add(s, hn::Mul(hn::Set(d16, static_cast<uint16_t>(c[t])), hn::Load(d16, h + t * N2)));
    hn::Store(hn::PromoteTo(d, hn::LowerHalf(dh, s)), d, y);
    hn::Store(hn::PromoteTo(d, hn::UpperHalf(dh, s)), d, y + N2 / 2);
}

#if HWY_TARGET == HWY_AVX3_DL
// Highway 1.0.3 has no byte dot product and its AVX3_DL attributes name
// only the VEX form, so the EVEX vpdpbusd is written out; AVX3_DL is
// chosen only on CPUs with AVX512_VNNI. acc + the four products of each
// lane's bytes (unsigned by signed: the same modulo 2^8).
HWY_INLINE V dot_bytes(V acc, V a, V b)
{
    auto r = acc.raw;
    asm("vpdpbusd %2, %1, %0" : "+v"(r) : "v"(a.raw), "v"(b.raw));
    return V{r};
}
constexpr bool has_dot_bytes = true;
#else
HWY_INLINE V dot_bytes(V acc, V, V) { return acc; }
constexpr bool has_dot_bytes = false;
#endif

// A draw's coefficients as the bytes rows take them: taps 4j to 4j + 3
// for j below 7, and 28 to 30 a byte up (they meet bytes row 27).
struct byte_taps {
    uint32_t c[8];

    explicit byte_taps(int k)
    {
        const uint32_t *t = rand_model::draw_coefficients(k);
        auto bytes = [](uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3) {
            return (b0 & 0xFF) | (b1 & 0xFF) << 8 | (b2 & 0xFF) << 16 | b3 << 24;
        };
        for (int j = 0; j < 7; ++j)
            c[j] = bytes(t[4 * j], t[4 * j + 1], t[4 * j + 2], t[4 * j + 3]);
        c[7] = bytes(0, t[28], t[29], t[30]);
    }
};

// A window's sum modulo 2^8 (in the low byte), from bytes row n: four
// accumulators, as each dot product waits on the one before.
HWY_INLINE V byte_sum(D d, const byte_taps &k, uint32_t add, const uint32_t *b)
{
    const size_t N = hn::Lanes(d);
    auto dot = [&](V acc, int j) HWY_ATTR {
        return dot_bytes(acc, hn::Load(d, b + (j < 7 ? 4 * j : 27) * N), hn::Set(d, k.c[j]));
    };
    const V a0 = dot(dot(hn::Set(d, add), 0), 4), a1 = dot(dot(hn::Zero(d), 1), 5);
    const V a2 = dot(dot(hn::Zero(d), 2), 6), a3 = dot(dot(hn::Zero(d), 3), 7);
    return hn::Add(hn::Add(a0, a1), hn::Add(a2, a3));
}

// What form f adds to the walk's sums of draw k (those of the first
// form), for a window's first seed (side 0) or its second.
HWY_INLINE uint32_t form_add(const walk_out &walk, int f, int side, int k)
{
    const orbit_form &form = walk.forms[f];
    return form.sum_add[k] - walk.forms[0].sum_add[k] + (side ? form.up_delta[k] : 0);
}

// A set screened by the first draw alone.
template <int Tests>
struct first_screen {
    round_test<Tests> test;

    explicit first_screen(const round_set &set) : test(set) {}

    static constexpr low_rows later = low_rows::none;

    // Windows whose draw-0 sums are y (count of them, rows of N).
    HWY_INLINE void screen(D d, const walk_out &walk, uint32_t *y, int count, const step_rows &rows) const
    {
        const size_t N = hn::Lanes(d);
        const uint32_t *x = rows.x;
        for (int f = 0; f < walk.count; ++f) {
            const uint32_t lower = form_add(walk, f, 0, 0), upper = form_add(walk, f, 1, 0);
            // The lanes' hits of every window at once: they are rare.
            M any = hn::FirstN(d, 0);
            for (int i = 0; i < count; ++i) {
                const V acc = hn::Load(d, y + i * N);
                any = hn::Or(any, hn::Or(test.mask(d, hn::ShiftRight<1>(hn::Add(acc, hn::Set(d, lower)))),
                                         test.mask(d, hn::ShiftRight<1>(hn::Add(acc, hn::Set(d, upper))))));
            }
            if (HWY_LIKELY(hn::AllFalse(d, any)))
                continue;
            const orbit_form &form = walk.forms[f];
            for (int i = 0; i < count; ++i) {
                const V acc = hn::Load(d, y + i * N);
                push_lanes(bits_of(d, test.mask(d, hn::ShiftRight<1>(hn::Add(acc, hn::Set(d, lower))))), x + i * N,
                           form.lower_add, walk.out[f]);
                push_lanes(bits_of(d, test.mask(d, hn::ShiftRight<1>(hn::Add(acc, hn::Set(d, upper))))), x + i * N,
                           form.up_add, walk.out[f]);
            }
        }
    }
};

// A set screened by its flips too: up to the set's dense flips side by
// side, while some lane passes; those that pass them are tested one by
// one for the rest. A later draw's sums are made once for every form and
// side of a window (they differ by a constant), and for the step's
// windows at once while each has a lane alive. Shape: the pairs' as the
// flip tests take it.
template <flip_test::shape Shape>
struct flip_screen {
    static constexpr int most_sides = 2 * most_forms;  // (form, side) pairs
    const round_set &set;
    flip_test test;
    std::vector<pair_taps> taps;  // of draws 0 .. dense
    std::vector<byte_taps> bytes;  // ... where later is bytes
    // Where the flips read bits 2 to 15 of a sum at most (numbers 2P, P a
    // power of two up to 2^14): halves; bits 2 to 7 (P up to 64) and the
    // target has VNNI: bytes.
    low_rows later;

    explicit flip_screen(const round_set &s)
        : set(s), test(s),
          later(!test.power || s.numbers > 1 << 15 ? low_rows::none
                : has_dot_bytes && s.numbers <= 128 ? low_rows::bytes
                                                     : low_rows::halves)
    {
        for (int k = 0; k <= s.dense; ++k) {
            taps.emplace_back(rand_model::draw_coefficients(k));
            if (later == low_rows::bytes)
                bytes.emplace_back(k);
        }
    }

    // Draw k's sums of the live windows (bits of live) into y.
    HWY_INLINE void later_sums(D d, int k, uint32_t add, unsigned live, int count, const step_rows &rows,
                               uint32_t *y) const
    {
        const size_t N = hn::Lanes(d);
        if (later == low_rows::bytes && count == group) {
            for (unsigned m = live; m; m &= m - 1) {
                const int i = __builtin_ctz(m);
                hn::Store(byte_sum(d, bytes[static_cast<size_t>(k)], add, rows.h + i * N), d, y + i * N);
            }
        } else if (later == low_rows::halves && count == group) {
            for (int i = 0; i < group; i += 2)
                if (live >> i & 3u)
                    pair_sums(d, k, add, rows.h + i * N, y + i * N);
        } else if (count == group && live + 1 == 1u << group) {
            group_sums(d, taps[static_cast<size_t>(k)], add, rows.x, rows.e, y);
        } else {
            for (unsigned m = live; m; m &= m - 1)
                hn::Store(draw_sum(d, k, add, rows.x + __builtin_ctz(m) * N), d, y + __builtin_ctz(m) * N);
        }
    }

    // Windows whose draw-0 sums are y (count of them, rows of N).
    HWY_INLINE void screen(D d, const walk_out &walk, uint32_t *y, int count, const step_rows &rows) const
    {
        if (walk.count == 1)
            screen_sides<2>(d, walk, y, count, rows);
        else
            screen_sides<most_sides>(d, walk, y, count, rows);
    }

    // The same for sides (form, side) pairs, fixed so that their loops
    // unroll.
    template <int sides>
    HWY_INLINE void screen_sides(D d, const walk_out &walk, uint32_t *y, int count, const step_rows &rows) const
    {
        const size_t N = hn::Lanes(d);
        // Per window and side: its round counts' packed wants and its
        // lanes alive. The later draws' sums go to yk: y keeps the first's.
        HWY_ALIGN uint32_t p[group][sides][most_lanes], yk[group * most_lanes];
        kept_mask alive[group][sides];
        unsigned live = 0;  // the windows with a lane alive
        for (int i = 0; i < count; ++i) {
            const V acc = hn::Load(d, y + i * N);
            for (int c = 0; c < sides; ++c) {
                V ri, pi;
                const V o = hn::ShiftRight<1>(hn::Add(acc, hn::Set(d, form_add(walk, c / 2, c % 2, 0))));
                const M m = test.first(d, o, ri, pi);
                hn::Store(pi, d, p[i][c]);
                alive[i][c].keep(d, m);
                live |= static_cast<unsigned>(!hn::AllFalse(d, m)) << i;
            }
        }
        for (int k = 1; k <= set.dense && live; ++k) {
            const uint32_t base = walk.forms[0].sum_add[k];
            uint32_t adds[sides];
            for (int c = 0; c < sides; ++c)
                adds[c] = form_add(walk, c / 2, c % 2, k);
            later_sums(d, k, base, live, count, rows, yk);
            // Every side tested whether or not a lane passes: a vector's
            // lanes die at no foreseeable flip, and a branch on each
            // mispredicts.
            live = 0;
            for (int i = 0; i < count; ++i) {
                const V sum = hn::Load(d, yk + i * N);
                M any = hn::FirstN(d, 0);
                for (int c = 0; c < sides; ++c) {
                    const V o = hn::ShiftRight<1>(hn::Add(sum, hn::Set(d, adds[c])));
                    const M m =
                        hn::And(alive[i][c].get(d), test.template flip<Shape>(d, k - 1, hn::Load(d, p[i][c]), o));
                    alive[i][c].keep(d, m);
                    any = hn::Or(any, m);
                }
                live |= static_cast<unsigned>(!hn::AllFalse(d, any)) << i;
            }
        }
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < sides; ++c)
                if (const uint64_t bits = bits_of(d, alive[i][c].get(d)))
                    push(walk, c / 2, c % 2, bits, rows.x + i * N, static_cast<int>(N));
    }

    // The seeds of the lanes of bits, whose first flips passed, that pass
    // the rest too.
    void push(const walk_out &walk, int f, int side, uint64_t bits, const uint32_t *x, int lanes) const
    {
        const orbit_form &form = walk.forms[f];
        if (set.flips > set.dense)
            bits = orbit_later_lanes(bits, set, set.dense, form, side, x, lanes);
        push_lanes(bits, x, side ? form.up_add : form.lower_add, walk.out[f]);
    }
};

// The walk's buffer: rows + run rows of words, differences and low rows.
struct walk_rows {
    hwy::AlignedFreeUniquePtr<uint32_t[]> buffer;
    uint32_t *x, *e, *h;
    low_rows later;

    walk_rows(size_t N, low_rows low)
        : buffer(hwy::AllocateAligned<uint32_t>(3 * (rows + run) * N)), x(buffer.get()),
          e(x + (rows + run) * N), h(e + (rows + run) * N), later(low)
    {
    }

    step_rows at(int n, size_t N) const { return {x + n * N, e + n * N, h + n * N}; }

    // What row m + 1 (next) completes: row m's difference, and halves row
    // m or bytes row m - 2.
    HWY_INLINE void complete(D d, int m, V next) const
    {
        const size_t N = hn::Lanes(d);
        const V v = hn::Load(d, x + m * N);
        hn::Store(hn::Sub(v, next), d, e + m * N);
        if (later == low_rows::halves) {
            const D16 d16;
            hn::Store(hn::ConcatEven(d16, hn::BitCast(d16, next), hn::BitCast(d16, v)), d16,
                      reinterpret_cast<uint16_t *>(h + m * N));
        } else if (later == low_rows::bytes && m >= 2) {
            const V low = hn::Set(d, 0xFF);
            const V b0 = hn::And(hn::Load(d, x + (m - 2) * N), low), b1 = hn::And(hn::Load(d, x + (m - 1) * N), low);
            hn::Store(hn::Or(hn::Or(b0, hn::ShiftLeft<8>(b1)),
                             hn::Or(hn::ShiftLeft<16>(hn::And(v, low)), hn::ShiftLeft<24>(next))),
                      d, h + (m - 2) * N);
        }
    }

    // Rows from .. to - 1, each g8 = 16807^8 times the row eight before,
    // and what they complete.
    HWY_INLINE void make(D d, int from, int to, uint32_t g8s) const
    {
        const size_t N = hn::Lanes(d);
        const V g8 = hn::Set(d, g8s);
        for (int m = from; m < to; ++m) {
            const V v = mul_mod_p(d, hn::Load(d, x + (m - 8) * N), g8);
            hn::Store(v, d, x + m * N);
            complete(d, m - 1, v);
        }
    }

    // Rows run .. run + rows - 1 to the front.
    void move(size_t N) const
    {
        std::copy(x + run * N, x + (run + rows) * N, x);
        std::copy(e + run * N, e + (run + rows - 1) * N, e);
        if (later != low_rows::none)
            std::copy(h + run * N, h + (run + rows - 1) * N, h);
    }
};

template <class Screen>
void walk_run(const walk_out &walk, uint64_t first, uint64_t count, const round_set &set)
{
    const D d;
    const size_t N = hn::Lanes(d);
    const uint64_t stretch = count / N;
    if (stretch > 0) {
        const Screen screen(set);
        const walk_rows b(N, screen.later);
        for (size_t l = 0; l < N; ++l) {
            uint32_t w[rows];
            orbit_window(first + l * stretch, w, rows);
            for (int m = 0; m < rows; ++m)
                b.x[m * N + l] = w[m];
        }
        for (int m = 0; m + 1 < rows; ++m)
            b.complete(d, m, hn::Load(d, b.x + (m + 1) * N));
        HWY_ALIGN uint32_t y[group * most_lanes];
        const uint32_t add = walk.forms[0].sum_add[0], g8 = rand_model::orbit_value(8);
        const pair_taps taps(rand_model::draw_coefficients(0));
        for (uint64_t n0 = 0; n0 < stretch; n0 += run) {
            const int steps = static_cast<int>(std::min<uint64_t>(run, stretch - n0));
            int n = 0;
            for (; n + group <= steps; n += group) {
                group_sums(d, taps, add, b.x + n * N, b.e + n * N, y);
                screen.screen(d, walk, y, group, b.at(n, N));
                b.make(d, n + rows, n + rows + group, g8);
            }
            for (; n < steps; ++n) {
                hn::Store(draw_sum(d, 0, add, b.x + n * N), d, y);
                screen.screen(d, walk, y, 1, b.at(n, N));
                b.make(d, n + rows, n + rows + 1, g8);
            }
            if (steps == run)
                b.move(N);
        }
    }
    orbit_in_turn(walk, first + N * stretch, count - N * stretch, set);
}

} // namespace

void orbit(const orbit_form *forms, int nforms, uint64_t first, uint64_t count, const round_set &set,
           std::vector<uint32_t> *out)
{
    using fn = void (*)(const walk_out &, uint64_t, uint64_t, const round_set &);
    static constexpr fn by_tests[] = {walk_run<first_screen<0>>, walk_run<first_screen<1>>,
                                      walk_run<first_screen<2>>, walk_run<first_screen<3>>,
                                      walk_run<first_screen<4>>};
    // With flips, a power of two of pairs fixed at compile time: its flip
    // tests are the cheapest, so a branch on the shape costs them most.
    // Fixing the other shapes too measured no faster, and each doubles
    // the walk's compile time.
    const fn walk = set.flips == 0              ? by_tests[set.count > 4 ? 0 : set.count]
                    : flip_test(set).power ? walk_run<flip_screen<flip_test::power_pairs>>
                                           : walk_run<flip_screen<flip_test::any>>;
    walk(walk_out{forms, nforms, out}, first, count, set);
}

}  // namespace HWY_NAMESPACE
}  // namespace gen
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
GEN_KERNEL_GETTER(orbit)
#endif
