// The whole range of the 31-word generators, along the orbit of 16807
// mod 2^31 - 1: the orbit is walked once, each step making one new word
// and screening one window of 31 words, which is two seeds (a seed and
// its twin, which differ in the first word alone).
#pragma once

#include <cstdint>
#include <vector>

#include "rand/family.hpp"
#include "rand/glibc_model.hpp"
#include "round_set.hpp"

namespace gen {

// How a family sits on the orbit, as the screens take it: the seeds of
// window k (words x_k .. x_(k+30)) and what their draws' sums add to the
// window's sum of c_i x_(k+i).
struct orbit_form {
    uint32_t lower_add;  // the first seed is x_k + lower_add
    uint32_t up_add;     // the second seed is x_k + up_add
    // For the sum of draw k: added for both seeds, and for the second too.
    uint32_t sum_add[round_set::most_flips + 1], up_delta[round_set::most_flips + 1];
};
orbit_form make_orbit_form(const orbit_place &place);

// The most families one walk screens at once: those whose words are the
// same window's, up to a constant (glibc's and FreeBSD 13's), share the
// window's sums, which are most of the walk's cost.
constexpr int most_forms = 2;

// Units of the whole range: orbit_unit_windows windows each, and a last
// one for the four seeds on no window.
constexpr uint64_t orbit_unit_windows = 1u << 20;
constexpr uint64_t orbit_units =
    (rand_model::orbit_length + orbit_unit_windows - 1) / orbit_unit_windows + 1;

// The seeds of one walk, by form: out[i] gets form i's.
struct walk_out {
    const orbit_form *forms;
    int count;
    std::vector<uint32_t> *out;
};

// The words of orbit window k, then the next ones: w[i] = x_(k + i).
inline void orbit_window(uint64_t k, uint32_t *w, int n = rand_model::words)
{
    w[0] = rand_model::orbit_value(k);
    for (int i = 1; i < n; ++i)
        w[i] = rand_model::orbit_next(w[i - 1]);
}

// The windows of [first, first + count) one after the other: the tail
// of the vector walks.
void orbit_in_turn(const walk_out &walk, uint64_t first, uint64_t count, const round_set &set);

// Of the lanes of mask, whose seeds passed the first draw and the set's
// first `from` flips, those that pass the rest too: w[l + t * stride] is
// lane l's window's word t; twin for the windows' second seeds.
uint64_t orbit_later_lanes(uint64_t mask, const round_set &set, int from, const orbit_form &form, bool twin,
                           const uint32_t *w, int stride);

} // namespace gen
