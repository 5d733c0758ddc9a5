// The model of glibc's generator against the C library itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "rand/family.hpp"
#include "rand/glibc_model.hpp"

namespace {

using namespace gen;

// Seeds from both halves of the signed word, the edges among them.
std::vector<uint32_t> spread_of_seeds()
{
    std::vector<uint32_t> s{0, 1, 2, 127773, 2147483646u, 2147483647u, 2147483648u,
                            2147483649u, 4294967294u, 4294967295u};
    std::mt19937 rng(7);
    for (int i = 0; i < 40; ++i)
        s.push_back(static_cast<uint32_t>(rng()));
    return s;
}

TEST(RandModel, GivesTheCLibraryDrawsOnSeedsAcrossTheRange)
{
    for (uint32_t seed : spread_of_seeds()) {
        srand(seed);
        model_draws g(glibc_family(), seed);
        for (int k = 0; k < 4100; ++k) {
            int want = rand();
            ASSERT_EQ(g.next(), want) << "seed " << seed << ", draw " << k;
        }
    }
    EXPECT_TRUE(glibc_model_fits());
}

} // namespace
