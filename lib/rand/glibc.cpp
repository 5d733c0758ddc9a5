// glibc's rand() (TYPE_3 of random(): 31 words, taps 3 and 31), as
// rand_model.hpp describes it; also uClibc-ng's, and bionic's (Android 5
// on) for seeds below 2^31 but 0. Its own reentrant random_r() confirms
// every result: the same code rand() runs, on a private state.
#include <cstdlib>
#include <random>

#include "family.hpp"
#include "glibc_model.hpp"

namespace gen {

namespace {

// srand(0) seeds as srand(1).
void glibc_twins(uint32_t s, std::vector<uint32_t> &out)
{
    if (s <= 1)
        out.push_back(1 - s);
}

class glibc_random final : public draw_source {
public:
    explicit glibc_random(uint32_t s)
    {
        initstate_r(s, state_, sizeof state_, &data_);
    }
    int next() override
    {
        int32_t r;
        random_r(&data_, &r);
        return r;
    }

private:
    char state_[128] = {};  // TYPE_3, as rand() uses
    random_data data_ = {};
};

std::unique_ptr<draw_source> glibc_c_library(uint32_t s) { return std::make_unique<glibc_random>(s); }

bool model_gives_random_r(int draws)
{
    uint32_t seeds[16] = {0, 1, 2, 2147483646u, 2147483647u, 2147483648u, 2147483649u,
                          4294967295u};
    std::mt19937 rng(20261208);
    for (int i = 8; i < 16; ++i)
        seeds[i] = static_cast<uint32_t>(rng());
    for (uint32_t s : seeds) {
        glibc_random c(s);
        model_draws g(glibc_family(), s);
        for (int k = 0; k < draws; ++k)
            if (g.next() != c.next())
                return false;
    }
    return true;
}

// Its words are the orbit windows themselves; the twin's first word is
// 2^31 + 1 more.
constexpr orbit_place place{0, rand_model::twin_offset, {rand_model::odd_seeds[0], rand_model::odd_seeds[1],
                                                      rand_model::odd_seeds[2], rand_model::odd_seeds[3]},
                            true};
} // namespace

bool glibc_model_fits()
{
    static const bool fits = model_gives_random_r(4100);
    return fits;
}

extern const family glibc{"glibc",
                          "glibc; uClibc-ng; bionic (Android 5 and later) for seeds from 1 to 2^31 - 1",
                          "glibc's rand()",
                          additive_seed<rand_model::seed_words>, additive_next, glibc_twins, nullptr, nullptr, &place,
                          glibc_c_library, additive_first<rand_model::seed_words>};

} // namespace gen
