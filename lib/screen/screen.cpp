#include "screen.hpp"

#include <algorithm>

#include "orbit.hpp"

namespace gen {

namespace {

constexpr uint64_t inverse_units = 64;
constexpr uint64_t seed_units = 4096;  // of 2^20 seeds, for a family with no form

void seeds_by_early_draw(const family &f, uint32_t first, uint64_t count, const round_set &set,
                         std::vector<uint32_t> &out)
{
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t s = static_cast<uint32_t>(first + i);
        if (early_passes(f, s, set))
            out.push_back(s);
    }
}

// glibc's seeds, any count from first on (wrapping from 2^32 - 1 to 0),
// in pieces on one side of 2^31 for the kernel.
void progression_seeds(const simd_target &t, uint32_t first, uint64_t count, const round_set &set,
                       std::vector<uint32_t> &out)
{
    uint32_t s = first;
    while (count > 0) {
        if (s == 0) {
            // srand(0) seeds as srand(1): not on the progression of its half.
            if (early_passes(glibc_family(), 1, set))
                out.push_back(0);
            s = 1;
            --count;
            continue;
        }
        const uint64_t half_end = s < 0x80000000u ? 0x80000000ull : 0x100000000ull;
        const uint64_t piece = std::min<uint64_t>(count, half_end - s);
        t.kernels.progression(s, static_cast<uint32_t>(piece), set, out);
        s = static_cast<uint32_t>(s + piece);
        count -= piece;
    }
}

// An LCG's seeds, one run of states on each side of the seed whose state
// is 0.
void lcg_seeds(const simd_target &t, const lcg64_form &g, uint32_t first, uint64_t count, const round_set &set,
               std::vector<uint32_t> &out)
{
    const uint32_t wrap = 0u - g.start;
    const uint64_t before = static_cast<uint32_t>(wrap - first);
    if (before == 0 || before >= count)
        return t.kernels.lcg(g, first, count, set, out);
    t.kernels.lcg(g, first, before, set, out);
    t.kernels.lcg(g, wrap, count - before, set, out);
}

// Unit u of an inverse_form's whole range: the first draws [lo, hi), lo a
// multiple of 4011.
std::pair<uint64_t, uint64_t> inverse_unit(const family &f, uint64_t u)
{
    const uint64_t most = f.inverse->most;
    const uint64_t step = (most / round_modulus / inverse_units + 1) * round_modulus;
    const uint64_t lo = u * step;
    return {lo, std::min(most + 1, lo + step)};
}

// Whether the draws after first draw o, a draw_is_state form's, pass.
bool inverse_draws_pass(const family &f, const round_set &set, uint32_t o)
{
    rand_state st;
    st.x = o;
    return set.passes_by(o, [&](int) { return static_cast<uint32_t>(f.next(st)); });
}

// From the wanted first draws to their seeds. For a wide set whose later
// draws follow from the first, a draw's seeds are listed only where its
// draws pass: the kernel tests them side by side, as far as whole vectors
// go, and the rest one by one. Other seeds are each tested.
void whole_by_inverse(const simd_target &t, const family &f, uint64_t u, const round_set &set,
                      std::vector<uint32_t> &out)
{
    const inverse_form &inv = *f.inverse;
    const auto [lo, hi] = inverse_unit(f, u);
    const bool by_draws = set.flips > 0 && inv.draw_is_state;
    std::vector<uint32_t> draws;
    for (int i = 0; i < set.count; ++i) {
        uint64_t o = lo + static_cast<uint64_t>(set.listed[i]);
        if (by_draws) {
            draws.clear();
            o = t.kernels.inverse(inv, set, o, hi, draws);
            for (uint32_t d : draws)
                inv.seeds_of(d, out);
        }
        for (; o < hi; o += round_modulus) {
            const size_t from = out.size();
            if (!by_draws || inverse_draws_pass(f, set, static_cast<uint32_t>(o)))
                inv.seeds_of(static_cast<uint32_t>(o), out);
            if (set.flips > 0 && !by_draws)
                out.erase(std::remove_if(out.begin() + static_cast<long>(from), out.end(),
                                         [&](uint32_t s) { return !early_passes(f, s, set); }),
                          out.end());
        }
    }
}

// Whether seeds s and s + 2^31 make the same draws: a 32-bit state kept in
// the top bits, whose top bit (all they differ in) no draw reads.
bool lcg64_halves(const lcg64_form &g)
{
    return g.state_shift == 32 && (uint64_t{g.mask} << g.shift) >> 31 == 0;
}

// Unit u of an LCG's whole range: through its draws where that pays, else
// a screen of its seeds. Where the halves draw alike, a unit of the lower
// half gives its seeds that pass and their twins, and one of the upper
// half nothing: half the screen.
void lcg_whole(const simd_target &t, const family &f, uint64_t u, const round_set &set, std::vector<uint32_t> &out)
{
    if (f.inverse && set.flips == 0)
        return whole_by_inverse(t, f, u, set, out);
    if (lcg64_lattice_pays(f, set))
        return lcg64_whole_by_lattice(f, u, set, out);
    const bool halves = lcg64_halves(*f.lcg64);
    if (halves && u >= lcg64_units / 2)
        return;
    const uint64_t unit = (1ull << 32) / lcg64_units;
    const size_t from = out.size();
    lcg_seeds(t, *f.lcg64, static_cast<uint32_t>(u * unit), unit, set, out);
    if (halves)
        for (size_t i = from, n = out.size(); i < n; ++i)
            out.push_back(out[i] | 0x80000000u);
}

} // namespace

uint64_t whole_units(const family &f)
{
    return f.lcg64 ? lcg64_units : f.inverse ? inverse_units : f.orbit ? orbit_units : seed_units;
}

void screen_seeds(const simd_target &t, const family &f, uint32_t first, uint64_t count, const round_set &set,
                  std::vector<uint32_t> &out)
{
    if (f.orbit && f.orbit->glibc_steps)
        progression_seeds(t, first, count, set, out);
    else if (f.lcg64)
        lcg_seeds(t, *f.lcg64, first, count, set, out);
    else
        seeds_by_early_draw(f, first, count, set, out);
}

void screen_whole(const simd_target &t, const family &f, uint64_t u, const round_set &set,
                  std::vector<uint32_t> &out)
{
    if (f.lcg64)
        return lcg_whole(t, f, u, set, out);
    if (f.inverse)
        return whole_by_inverse(t, f, u, set, out);
    const family *one[] = {&f};
    if (f.orbit)
        return screen_walk(t, one, 1, u, set, &out);
    const uint64_t unit = (1ull << 32) / seed_units;
    seeds_by_early_draw(f, static_cast<uint32_t>(u * unit), unit, set, out);
}

bool walks_with(const family &a, const family &b)
{
    return a.orbit && b.orbit && !a.lcg64 && !b.lcg64 && !a.inverse && !b.inverse;
}

void screen_walk(const simd_target &t, const family *const *fams, int n, uint64_t u, const round_set &set,
                 std::vector<uint32_t> *out)
{
    if (u + 1 == orbit_units) {
        for (int i = 0; i < n; ++i)
            for (uint32_t s : fams[i]->orbit->odd)
                if (early_passes(*fams[i], s, set))
                    out[i].push_back(s);
        return;
    }
    orbit_form forms[most_forms] = {};
    size_t from[most_forms];
    for (int i = 0; i < n; ++i) {
        forms[i] = make_orbit_form(*fams[i]->orbit);
        from[i] = out[i].size();
    }
    const uint64_t first = u * orbit_unit_windows;
    t.kernels.orbit(forms, n, first, std::min(orbit_unit_windows, rand_model::orbit_length - first), set, out);
    // Each kernel walks its own stretches: the seeds in one order for all.
    for (int i = 0; i < n; ++i)
        std::sort(out[i].begin() + static_cast<long>(from[i]), out[i].end());
}

} // namespace gen
