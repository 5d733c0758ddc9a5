#include "glibc_model.hpp"

#include "family.hpp"

namespace gen::rand_model {

void seed_words(uint32_t seed, uint32_t w[words])
{
    uint32_t word = seed == 0 ? 1 : seed;
    w[0] = word;
    // srand takes the word as signed: from 2^31 on it is word - 2^32, which
    // is word - 2 mod p. The words after it are 16807 times the one before,
    // mod p, as Schrage's method gives them (always from 0 to p - 1).
    orbit_words(word < 0x80000000u ? word % modulus : (word - 2) % modulus, w);
}

void orbit_words(uint32_t x, uint32_t w[words])
{
    const uint32_t *a = word_steps();
    for (int i = 1; i < words; ++i) {
        uint64_t t = uint64_t{a[i]} * x;
        uint64_t r = (t & modulus) + (t >> 31);
        r = (r & modulus) + (r >> 31);
        w[i] = static_cast<uint32_t>(r >= modulus ? r - modulus : r);
    }
}

namespace {

struct tables {
    uint32_t coeff[early_draws][words];
    uint32_t steps[words];
    tables()
    {
        // Run the generator on coefficient vectors instead of words: output
        // 310 + k is draw k.
        static uint32_t v[words][words];
        for (int i = 0; i < words; ++i)
            for (int j = 0; j < words; ++j)
                v[i][j] = i == j;
        int f = 3, b = 0;
        for (int k = 0; k < 310 + early_draws; ++k) {
            for (int j = 0; j < words; ++j)
                v[f][j] += v[b][j];
            if (k >= 310)
                for (int j = 0; j < words; ++j)
                    coeff[k - 310][j] = v[f][j];
            f = (f + 1) % words;
            b = (b + 1) % words;
        }
        for (int i = 0; i < words; ++i)
            steps[i] = pow_mod_p(16807, static_cast<uint64_t>(i));
    }
};

const tables &the_tables()
{
    static const tables t;
    return t;
}

} // namespace

const uint32_t *draw_coefficients(int k) { return the_tables().coeff[k]; }

uint32_t draw_sum(int k, const uint32_t *w, int stride)
{
    const uint32_t *c = the_tables().coeff[k];
    uint32_t acc = 0;
    for (int j = 0; j < words; ++j)
        acc += c[j] * w[j * stride];
    return acc;
}

int early_draw(int k, const uint32_t w[words]) { return static_cast<int>(draw_sum(k, w) >> 1); }

uint32_t orbit_value(uint64_t k) { return pow_mod_p(16807, k % orbit_length); }
const uint32_t *word_steps() { return the_tables().steps; }

} // namespace gen::rand_model

namespace gen {

uint32_t pow_mod_p(uint64_t a, uint64_t e)
{
    const uint64_t p = rand_model::modulus;
    uint64_t r = 1;
    for (a %= p; e > 0; e >>= 1, a = a * a % p)
        if (e & 1)
            r = r * a % p;
    return static_cast<uint32_t>(r);
}

} // namespace gen
