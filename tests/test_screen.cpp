// The screens on every target this build has: by seed, seed for seed
// what the models draw; the whole range, the portable target's seeds in
// the same order, each of them passing; the orbit walk, what the C
// library draws. A target this CPU cannot run is reported skipped by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "rand/family.hpp"
#include "rand/glibc_model.hpp"
#include "screen/orbit.hpp"
#include "screen/screen.hpp"

namespace {

using namespace gen;

struct named_set {
    std::string name;
    round_set set;
};

// Wanted counts: one; the edges 0 and 4010 with counts on both sides of
// 2^32 mod 4011 (four divisibility tests); two and three; five and twenty
// (looked up). Sets that screen by flips, among n numbers, with every
// k-th count: pairs even and not a power of two (12), odd numbers (3 and
// 13), powers of two (8, 128); 17 flips among 3, more than any kernel
// tests side by side.
std::vector<named_set> make_sets()
{
    std::mt19937 rng(11);
    std::vector<named_set> sets;
    auto counts = [&](std::string name, std::vector<int> rs) {
        named_set s{std::move(name), {}};
        for (int R : rs)
            s.set.add(R);
        sets.push_back(std::move(s));
    };
    counts("one count", {77});
    counts("four edges", {0, 4010, 528, 530});
    counts("two counts", {77, 3000});
    counts("three counts", {1, 2000, 4000});
    counts("five counts", {1, 2, 3, 4, 5});
    std::vector<int> twenty;
    for (int k = 0; k < 20; ++k)
        twenty.push_back(static_cast<int>(rng() % round_modulus));
    counts("twenty counts", twenty);
    auto wide = [&](int flips, int numbers, int every) {
        named_set s{std::to_string(flips) + " flips among " + std::to_string(numbers), {}};
        s.set.screen_flips(flips, numbers);
        const unsigned pairs = static_cast<unsigned>(((numbers - 1) | 1) / 2 + 1);
        for (int R = 0; R < round_modulus; R += every)
            s.set.add(R, [&](int) { return static_cast<int>(rng() % pairs); });
        sets.push_back(std::move(s));
    };
    wide(3, 12, 3);
    wide(2, 13, 2);
    wide(5, 8, 2);
    wide(1, 128, 1);
    wide(17, 3, 3);
    return sets;
}

const std::vector<named_set> &sets()
{
    static const std::vector<named_set> s = make_sets();
    return s;
}

// Whether the first 1 + flips draws d pass.
bool passes(const round_set &set, const uint32_t *d)
{
    return set.passes_by(d[0], [&](int k) { return d[k]; });
}

bool model_passes(const family &f, uint32_t s, const round_set &set)
{
    model_draws d(f, s);
    uint32_t u[round_set::most_flips + 1] = {};
    for (int k = 0; k <= set.flips; ++k)
        u[k] = static_cast<uint32_t>(d.next());
    return passes(set, u);
}

} // namespace

namespace gen {
// Names a test's target in gtest's messages, not its address.
void PrintTo(const simd_target *t, std::ostream *os) { *os << t->name; }
} // namespace gen

namespace {

std::vector<const simd_target *> every_target()
{
    std::vector<const simd_target *> all;
    for (const simd_target &t : compiled_targets())
        all.push_back(&t);
    return all;
}

class Target : public testing::TestWithParam<const simd_target *> {
protected:
    void SetUp() override
    {
        if (!runs_here(t()))
            GTEST_SKIP() << "target " << t().name << ": this CPU does not run it";
    }
    const simd_target &t() const { return *GetParam(); }
};

// By seed: each family and set over ranges that wrap through 0, cross
// into the upper half, are shorter than a vector, and one at random; the
// model's seeds made once.
struct seed_case {
    const family *f;
    const named_set *set;
    uint32_t first;
    uint64_t count;
    std::vector<uint32_t> want;
};

const std::vector<seed_case> &seed_cases()
{
    static const std::vector<seed_case> cases = [] {
        std::vector<seed_case> all;
        const std::pair<uint32_t, uint64_t> ranges[] = {
            {4294967295u - 3000, 6001}, {2147483647u - 3000, 6003}, {1, 7}, {123456789, 20011}};
        for (const family *f : all_families())
            for (const named_set &s : sets())
                for (auto [first, count] : ranges) {
                    seed_case c{f, &s, first, count, {}};
                    for (uint64_t i = 0; i < count; ++i)
                        if (model_passes(*f, static_cast<uint32_t>(first + i), s.set))
                            c.want.push_back(static_cast<uint32_t>(first + i));
                    all.push_back(std::move(c));
                }
        return all;
    }();
    return cases;
}

TEST_P(Target, ScreensBySeedWhatTheModelsDraw)
{
    for (const seed_case &c : seed_cases()) {
        std::vector<uint32_t> got;
        const uint64_t head = std::min<uint64_t>(c.count, (1ull << 32) - c.first);
        screen_seeds(t(), *c.f, c.first, head, c.set->set, got);
        screen_seeds(t(), *c.f, 0, c.count - head, c.set->set, got);
        EXPECT_EQ(got, c.want) << c.f->name << ", " << c.set->name << ", from " << c.first;
    }
}

// Whole range: units of each family as the portable target screens them.
// Where a target's kernel screens a unit otherwise than by seed (the orbit
// walk, the inverse forms' steps), every target is compared with it
// (per_target); the LCGs' units are runs of seeds for the kernels that
// the screen by seed tests.
struct whole_case {
    const family *f;
    const named_set *set;
    std::vector<uint64_t> units;
    bool per_target;
    std::vector<uint32_t> portable;
};

const std::vector<whole_case> &whole_cases()
{
    static const std::vector<whole_case> cases = [] {
        std::mt19937_64 rng(4);
        std::vector<whole_case> all;
        for (const family *f : all_families())
            for (const named_set &s : sets()) {
                const uint64_t n = whole_units(*f);
                const bool stepped = f->inverse && f->inverse->draw_is_state && !f->lcg64;
                whole_case c{f, &s, {}, false, {}};
                if (s.name == "one count") {
                    c.units = {0, n - 1};
                    c.per_target = f->orbit != nullptr;
                } else if (s.set.flips > 0 && stepped &&
                           (s.name == "3 flips among 12" || s.name == "2 flips among 13" || s.name == "17 flips among 3")) {
                    c.units = {0};  // first draw 0, which macOS's next draw does not follow
                    c.per_target = true;
                } else if (s.name == "3 flips among 12" && f->lcg64) {
                    c.units = {rng() % n};
                } else {
                    continue;
                }
                for (uint64_t u : c.units)
                    screen_whole(portable_target(), *f, u, s.set, c.portable);
                all.push_back(std::move(c));
            }
        return all;
    }();
    return cases;
}

TEST_P(Target, ScreensTheWholeRangeAsThePortableTargetDoes)
{
    if (&t() == &portable_target())
        GTEST_SKIP() << "the portable target is what the others are compared with";
    for (const whole_case &c : whole_cases()) {
        if (!c.per_target)
            continue;
        std::vector<uint32_t> got;
        for (uint64_t u : c.units)
            screen_whole(t(), *c.f, u, c.set->set, got);
        EXPECT_EQ(got, c.portable) << c.f->name << ", " << c.set->name;
    }
}

// The orbit walk against the C library's own draws: glibc's form and
// FreeBSD 13's (whose words are the windows' less one), each alone and
// both at once, from x_0 = 1, to the end (the last windows wrapping round),
// shorter than the lanes, and at random.
struct walk_case {
    const named_set *set;
    uint64_t first, count;
    std::vector<uint32_t> want;
};

const std::vector<walk_case> &walk_cases()
{
    static const std::vector<walk_case> cases = [] {
        const uint64_t length = rand_model::orbit_length;
        std::mt19937_64 rng(15);
        const std::pair<uint64_t, uint64_t> stretches[] = {
            {0, 20000}, {length - 20011, 20011}, {12345678, 7}, {rng() % (length - 30011), 30011}};
        std::vector<walk_case> all;
        for (const named_set &s : sets())
            for (auto [first, count] : stretches) {
                walk_case c{&s, first, count, {}};
                uint32_t x = rand_model::orbit_value(first);
                for (uint64_t k = 0; k < count; ++k, x = rand_model::orbit_next(x))
                    for (uint32_t seed : {x, x + rand_model::twin_offset}) {
                        srand(seed);
                        uint32_t d[round_set::most_flips + 1] = {};
                        for (int i = 0; i <= s.set.flips; ++i)
                            d[i] = static_cast<uint32_t>(rand());
                        if (passes(s.set, d))
                            c.want.push_back(seed);
                    }
                std::sort(c.want.begin(), c.want.end());
                all.push_back(std::move(c));
            }
        return all;
    }();
    return cases;
}

TEST_P(Target, WalksTheOrbitAsTheCLibraryDraws)
{
    const orbit_form forms[] = {make_orbit_form(*glibc_family().orbit),
                                make_orbit_form(*find_family("freebsd")->orbit)};
    for (const walk_case &c : walk_cases()) {
        SCOPED_TRACE(c.set->name + ", from " + std::to_string(c.first));
        std::vector<uint32_t> alone[2], together[2];
        for (int f = 0; f < 2; ++f) {
            t().kernels.orbit(&forms[f], 1, c.first, c.count, c.set->set, &alone[f]);
            std::sort(alone[f].begin(), alone[f].end());
        }
        t().kernels.orbit(forms, 2, c.first, c.count, c.set->set, together);
        for (auto &v : together)
            std::sort(v.begin(), v.end());
        EXPECT_EQ(alone[0], c.want);
        EXPECT_EQ(together[0], alone[0]);
        EXPECT_EQ(together[1], alone[1]);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryTarget, Target, testing::ValuesIn(every_target()),
                         [](const testing::TestParamInfo<const simd_target *> &info) {
                             return std::string(info.param->name);
                         });

TEST(Screen, WholeRangeSeedsPassTheModel)
{
    for (const whole_case &c : whole_cases())
        for (size_t i = 0; i < c.portable.size() && i < 3000; ++i)
            ASSERT_TRUE(model_passes(*c.f, c.portable[i], c.set->set))
                << c.f->name << ", " << c.set->name << ": " << c.portable[i];
}

// Where all units are cheap (the inverse forms, and an LCG's lattice for
// a narrow set), they hold each seed once and every seed that passes; the
// units of a screen of seeds, a unit and the one half the range on hold
// what the screen by seed finds in both; the four seeds on no orbit window
// are screened in the walk's last unit.
TEST(Screen, UnitsHoldEverySeedThatPassesOnce)
{
    std::mt19937 rng(4);
    for (const family *f : all_families())
        for (const named_set &s : sets()) {
            SCOPED_TRACE(std::string(f->name) + ", " + s.name);
            const uint64_t n = whole_units(*f);
            const bool lattice = f->lcg64 && lcg64_lattice_pays(*f, s.set) && s.name == "four edges";
            if (s.set.flips == 0 && (lattice || (f->inverse && s.name == "four edges"))) {
                std::vector<uint32_t> found;
                for (uint64_t u = 0; u < n; ++u)
                    screen_whole(portable_target(), *f, u, s.set, found);
                std::sort(found.begin(), found.end());
                EXPECT_EQ(std::unique(found.begin(), found.end()), found.end());
                for (int i = 0; i < 100000; ++i) {
                    const uint32_t seed = static_cast<uint32_t>(rng());
                    ASSERT_EQ(std::binary_search(found.begin(), found.end(), seed), model_passes(*f, seed, s.set))
                        << seed;
                }
            }
            if (s.name == "3 flips among 12" && f->lcg64 && !lcg64_lattice_pays(*f, s.set)) {
                const uint64_t size = (1ull << 32) / n, u = rng() % (n / 2);
                std::vector<uint32_t> want, got;
                for (uint64_t v : {u, u + n / 2}) {
                    screen_seeds(portable_target(), *f, static_cast<uint32_t>(v * size), size, s.set, want);
                    screen_whole(portable_target(), *f, v, s.set, got);
                }
                std::sort(got.begin(), got.end());
                EXPECT_EQ(got, want);
            }
            if (f->orbit) {
                std::vector<uint32_t> odd, want;
                screen_whole(portable_target(), *f, n - 1, s.set, odd);
                for (uint32_t seed : f->orbit->odd)
                    if (model_passes(*f, seed, s.set))
                        want.push_back(seed);
                EXPECT_EQ(odd, want);
            }
        }
}

} // namespace
