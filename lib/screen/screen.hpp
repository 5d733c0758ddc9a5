// Screening seeds by their draws: the seeds whose first draw, modulo
// 4011, is a round count the set wants (and whose next draws name the
// pairs it wants, for a set that screens by flips). The kernels follow
// from a family's form and a target (the vector instruction set, one of
// compiled_targets()); every target gives the same seeds in the same
// order. The target is chosen once: GEN_SIMD's, or the best this CPU runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernels.hpp"
#include "rand/family.hpp"
#include "round_set.hpp"

namespace gen {

struct simd_target {
    int64_t bit;       // Highway's
    std::string name;  // Highway's, in lower case
    kernel_table kernels;
};

// The targets compiled in, best first; the portable one (emu128) last.
const std::vector<simd_target> &compiled_targets();
// Whether this CPU runs it.
bool runs_here(const simd_target &t);
const simd_target &portable_target();
// The target in use: the one GEN_SIMD names ("scalar" for emu128), or the
// best this CPU runs; null where GEN_SIMD names one that this build or
// CPU cannot run.
const simd_target *simd_in_use();
// GEN_SIMD as given ("" if unset).
const std::string &simd_requested();

// The whole range of f is screened in this many units.
uint64_t whole_units(const family &f);
// Appends every seed of [first, first + count) that passes, in increasing
// order (first + count <= 2^32).
void screen_seeds(const simd_target &t, const family &f, uint32_t first, uint64_t count, const round_set &set,
                  std::vector<uint32_t> &out);
// The same for unit u of the whole range (u < whole_units(f)): the units
// together hold every seed once. The order within a unit depends on u
// alone.
void screen_whole(const simd_target &t, const family &f, uint64_t u, const round_set &set,
                  std::vector<uint32_t> &out);
// Whether a and b share one walk of the whole range (the orbit's).
bool walks_with(const family &a, const family &b);
// Unit u of fams[0 .. n) at once (at most most_forms, sharing a walk):
// out[i] gets what screen_whole gives fams[i].
void screen_walk(const simd_target &t, const family *const *fams, int n, uint64_t u, const round_set &set,
                 std::vector<uint32_t> *out);

// An LCG's whole range through its draws, for narrow sets where that is
// cheaper than a screen of every seed (lattice.cpp): unit u takes a
// 1 / lcg64_units share of the first draws.
constexpr uint64_t lcg64_units = 4096;  // of 2^20 seeds each
bool lcg64_lattice_pays(const family &f, const round_set &set);
void lcg64_whole_by_lattice(const family &f, uint64_t u, const round_set &set, std::vector<uint32_t> &out);

} // namespace gen
