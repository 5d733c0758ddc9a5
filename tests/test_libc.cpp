// The C libraries' rand(): each family's model against the real library
// where Debian ships it, or against published draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "rand/family.hpp"

namespace {

using namespace gen;

const family &named(const char *name) { return *find_family(name); }

std::vector<int> model(const family &f, uint32_t seed, int n)
{
    model_draws d(f, seed);
    std::vector<int> out;
    for (int k = 0; k < n; ++k)
        out.push_back(d.next());
    return out;
}

// 0, 1, both sides of 2^31, the largest, and random ones.
std::vector<uint32_t> spread_of_seeds()
{
    std::vector<uint32_t> s{0, 1, 2, 23, 123459876, 2147483646u, 2147483647u, 2147483648u,
                            2147483649u, 4294967294u, 4294967295u};
    std::mt19937 rng(18);
    for (int i = 0; i < 20; ++i)
        s.push_back(static_cast<uint32_t>(rng()));
    return s;
}

TEST(Libc, ModelsGiveTheRealLibrariesDraws)
{
    const struct {
        const char *family, *printer;
    } real[] = {{"musl", DRAWS_MUSL}, {"dietlibc", DRAWS_DIETLIBC}, {"klibc", DRAWS_KLIBC}};
    std::vector<uint32_t> seeds = spread_of_seeds();
    std::string args;
    for (uint32_t s : seeds)
        args += " " + std::to_string(s);
    int compared = 0;
    for (const auto &r : real) {
        SCOPED_TRACE(r.family);
        if (*r.printer == '\0') {
            ADD_FAILURE() << "no compiler for " << r.family << " was found: make test installs it";
            continue;
        }
        FILE *p = popen(("'" + std::string(r.printer) + "'" + args).c_str(), "r");
        ASSERT_NE(p, nullptr);
        for (uint32_t s : seeds) {
            std::vector<int> got(40);
            for (int &d : got)
                ASSERT_EQ(fscanf(p, "%d", &d), 1) << "seed " << s;
            EXPECT_EQ(model(named(r.family), s, 40), got) << "seed " << s;
        }
        EXPECT_EQ(pclose(p), 0);
        ++compared;
    }
    EXPECT_EQ(compared, 3);
    // glibc's against the C library's own, as every search checks it.
    EXPECT_TRUE(glibc_model_fits());
}

TEST(Libc, ModelsGiveThePublishedDraws)
{
    // Microsoft's documented sequence after srand(1).
    EXPECT_EQ(model(named("msvc"), 1, 5), (std::vector<int>{41, 18467, 6334, 26500, 19169}));
    // Park and Miller's check: the 10,000th output from seed 1.
    EXPECT_EQ(model(named("macos"), 1, 10000).back(), 1043618065);
    // The seeds each family reads as another: srand(0) as 123459876 on
    // macOS, as 23 on dietlibc, as 1 on glibc; and as 2^32 - 1 on musl.
    for (auto [name, zero_as] : {std::pair<const char *, uint32_t>{"macos", 123459876},
                                 {"dietlibc", 23}, {"glibc", 1}})
        EXPECT_EQ(model(named(name), 0, 50), model(named(name), zero_as, 50)) << name;
    EXPECT_EQ(model(named("musl"), 0, 1)[0], static_cast<int>((6364136223846793005ull * 0xffffffffu + 1) >> 33));
}

TEST(Libc, TwinsMakeTheSameDrawsAndNoOthersDo)
{
    for (const family *f : all_families())
        for (uint32_t s : spread_of_seeds()) {
            SCOPED_TRACE(std::string(f->name) + " seed " + std::to_string(s));
            std::vector<uint32_t> twins;
            if (f->twins) {
                f->twins(s, twins);
            }
            for (uint32_t t : twins)
                EXPECT_EQ(model(*f, t, 60), model(*f, s, 60)) << "twin " << t;
            // Seeds with the same first draw are twins, or differ later.
            if (!f->inverse)
                continue;
            std::vector<uint32_t> same_first;
            f->inverse->seeds_of(static_cast<uint32_t>(model_draws(*f, s).next()), same_first);
            for (uint32_t t : same_first) {
                if (t != s && std::find(twins.begin(), twins.end(), t) == twins.end()) {
                    EXPECT_NE(model(*f, t, 60), model(*f, s, 60)) << "seed " << t;
                }
            }
        }
}

TEST(Libc, StateStepsAreTheModelsNextDraws)
{
    for (const family *f : all_families()) {
        if (!f->inverse || !f->inverse->draw_is_state)
            continue;
        const uint64_t mul = f->inverse->mul, add = f->inverse->add;
        for (uint32_t s : spread_of_seeds()) {
            std::vector<int> d = model(*f, s, 4);
            for (size_t k = 0; k + 1 < d.size(); ++k)
                if (d[k] > 0) {
                    EXPECT_EQ(static_cast<uint64_t>(d[k + 1]), mul * (static_cast<uint64_t>(d[k]) + add) % 2147483647u - add)
                        << f->name << " seed " << s << " draw " << k;
                }
        }
    }
}

} // namespace
