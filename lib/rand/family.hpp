// The C libraries' rand(): one record per generator family.
//
// gen takes its draws from the rand() of the C library it was built
// with, and each library has its own. A family is one generator that one
// or more C libraries share: its name, its draws after srand(), the seeds
// that share a stream, and its form, which tells the screens how its
// seeds can be gone through (lib/screen/). A family holds no kernels: a
// new family is one file in lib/rand/ and one line in list.cpp.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace gen {

// a^-1 mod 2^64 for odd a, by Newton's iteration: a is its own inverse
// mod 8, and each step doubles the bits.
constexpr uint64_t inverse_mod_2_64(uint64_t a)
{
    uint64_t x = a;
    for (int i = 0; i < 5; ++i)
        x *= 2 - a * x;
    return x;
}
constexpr uint32_t inverse_mod_2_32(uint32_t a) { return static_cast<uint32_t>(inverse_mod_2_64(a)); }

// A generator's state after srand(): one word, or 31 as glibc keeps.
struct rand_state {
    uint64_t x = 0;
    uint32_t r[31];  // filled by the 31-word families' srand()
    int f = 3, b = 0;
};

// Generators whose first draw gives the seed back (an invertible map):
// the whole range is screened by going from the wanted first draws to
// their seeds, not through the seeds.
struct inverse_form {
    uint32_t most;  // the largest first draw
    // Appends every seed whose first draw is o.
    void (*seeds_of)(uint32_t o, std::vector<uint32_t> &out);
    // Whether a draw is the whole state (rand_state::x) after it, so that
    // the later draws follow from the first.
    bool draw_is_state = false;
    // Where it is: the draw after draw x (for x from 1 to most) is
    // mul (x + add) mod (2^31 - 1) - add, as the vector kernels compute it.
    uint32_t mul = 0, add = 0;
};

// Linear congruential generators that output high bits, as 64-bit ones:
// after srand(s) the state is t = (s + start (mod 2^32)) << state_shift |
// offset, and each draw is t = mul t + add (mod 2^64), output
// (t >> 32 >> shift) & mask. A 32-bit or 48-bit LCG is one whose state is
// kept in the top bits (state_shift 32, add and offset shifted to match).
struct lcg64_form {
    uint64_t mul, add;
    uint32_t start;
    int shift;
    uint32_t mask;
    int state_shift = 0;
    uint64_t offset = 0;
};

// The 31-word generators whose words are glibc's orbit windows (x_k ..
// x_(k+30), x_k = 16807^k mod 2^31 - 1) up to a constant: each word is the
// window's plus word_add, and each window holds two seeds, x_k +
// word_add and x_k + word_add + twin_w0, which differ in the first word
// alone. odd: the four seeds on no window.
struct orbit_place {
    uint32_t word_add, twin_w0;
    uint32_t odd[4];
    // Whether the words of seeds s and s + 1 differ by glibc's constants
    // (one side of 2^31), which its screen by seed steps along.
    bool glibc_steps = false;
};

struct family {
    const char *name;       // as --libc takes it
    const char *libraries;  // the C libraries whose rand() it is
    const char *owner;      // for messages: "musl's rand()"

    void (*seed)(rand_state &, uint32_t s);
    int (*next)(rand_state &);
    // Appends the other seeds whose draws are the same as s's (or none).
    void (*twins)(uint32_t s, std::vector<uint32_t> &out);

    // Its form, as far as the screens can use one: an LCG's (tried
    // first), an inverse, a place on the orbit; none: screened seed by
    // seed.
    const inverse_form *inverse = nullptr;
    const lcg64_form *lcg64 = nullptr;
    const orbit_place *orbit = nullptr;
    // Where this process has the library's own generator (glibc's
    // random_r), a fresh one seeded with s: what confirms a result. Null:
    // the model is the authority, checked in the tests against the real
    // library where one can be installed.
    std::unique_ptr<struct draw_source> (*c_library)(uint32_t s) = nullptr;
    // The first count draws after srand(s) (count at most early_draws)
    // without running the whole generator, where that is dear (31 words
    // and 310 discarded outputs); null: seed and next.
    void (*early)(uint32_t s, int *out, int count) = nullptr;
};

// A stream of draws, as rand() gives them after srand().
struct draw_source {
    virtual ~draw_source() = default;
    virtual int next() = 0;
};

// The model's draws of f after srand(s).
class model_draws final : public draw_source {
public:
    model_draws(const family &f, uint32_t s) : f_(f) { f.seed(st_, s); }
    int next() override { return f_.next(st_); }

private:
    const family &f_;
    rand_state st_;
};

// The draws that confirm a result: the C library's own where this process
// has it, else the model's.
std::unique_ptr<draw_source> authority_draws(const family &f, uint32_t s);

// Every family, glibc first.
const std::vector<const family *> &all_families();
// The family of that name, or nullptr.
const family *find_family(std::string_view name);
// glibc's, which the search tries first.
const family &glibc_family();
// Whether the model of glibc's generator gives the C library's own draws
// (random_r() on a TYPE_3 state, as rand() has) for a spread of seeds (0,
// 1, both sides of 2^31, the largest, and random ones), 4100 draws each.
// Checked once.
bool glibc_model_fits();
// The 31-word generators (glibc's, FreeBSD's): one step; the 310
// discarded outputs after the words are filled; the first count draws
// from the words alone.
int additive_next(rand_state &st);
void additive_start(rand_state &st);
void additive_early(const uint32_t w[31], int *out, int count);
// A 31-word family's srand() and early draws, from the words Words fills.
template <void (*Words)(uint32_t, uint32_t *)>
void additive_seed(rand_state &st, uint32_t s)
{
    Words(s, st.r);
    additive_start(st);
}
template <void (*Words)(uint32_t, uint32_t *)>
void additive_first(uint32_t s, int *out, int count)
{
    uint32_t w[31];
    Words(s, w);
    additive_early(w, out, count);
}
constexpr int early_draws = 32;

// The first count draws of f after srand(s), count at most early_draws.
inline void first_draws(const family &f, uint32_t s, int *out, int count)
{
    if (f.early)
        return f.early(s, out, count);
    rand_state st;
    f.seed(st, s);
    for (int k = 0; k < count; ++k)
        out[k] = f.next(st);
}

// srand() of the families whose state is the seed as it is.
inline void seed_is_state(rand_state &st, uint32_t s) { st.x = s; }

// The twins of s where Seeds(x) lists every seed whose state is x, and
// State(s) is the state of s: the seeds so listed but s.
template <uint64_t (*State)(uint32_t), void (*Seeds)(uint64_t, std::vector<uint32_t> &)>
void twins_by_state(uint32_t s, std::vector<uint32_t> &out)
{
    std::vector<uint32_t> all;
    Seeds(State(s), all);
    for (uint32_t t : all)
        if (t != s)
            out.push_back(t);
}

// a^e mod 2^31 - 1.
uint32_t pow_mod_p(uint64_t a, uint64_t e);

} // namespace gen
