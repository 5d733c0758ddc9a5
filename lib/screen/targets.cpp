// The targets compiled in, and the one chosen: once, from GEN_SIMD or
// Highway's list of what this CPU runs.
#include "screen/hwy_config.h"

#include <cctype>
#include <cstdlib>

#include "hwy/highway.h"
#include "hwy/targets.h"
#include "gen/gen.hpp"
#include "screen.hpp"

namespace gen {

namespace {

// Lowercases byte by byte. The cast to unsigned char keeps bytes above 127 valid input to
// std::tolower.
std::string lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Walks the compiled targets best first and returns the first this CPU runs that GEN_SIMD allows.
// That is any target if the variable is unset or empty, the one with that lowercase name, or the
// HWY_EMU128 target for "scalar". Returns null when none matches.
const simd_target *choose()
{
    const std::string &name = simd_requested();
    for (const simd_target &t : compiled_targets())
        if (runs_here(t) && (name.empty() || name == t.name || (name == "scalar" && t.bit == HWY_EMU128)))
            return &t;
    return nullptr;
}

} // namespace

const std::vector<simd_target> &compiled_targets()
{
    // Highway's bits, lowest first, rank the targets best first.
    static const std::vector<simd_target> list = [] {
        std::vector<simd_target> l;
        // Clears the lowest set bit each turn, so each target bit is visited once, lowest first.
        // For example, 0b1010 gives 0b0010 and then 0b1000.
        for (int64_t left = HWY_TARGETS; left != 0; left &= left - 1) {
            const int64_t bit = left & -left;
            // A bit is listed only where progression_for gives something for it.
            if (progression_for(bit))
                l.push_back({bit, lower(hwy::TargetName(bit)),
                             {progression_for(bit), orbit_for(bit), lcg_for(bit), inverse_for(bit)}});
        }
        return l;
    }();
    return list;
}

// HWY_EMU128 counts as runnable on any CPU. Every other target needs its bit in the set Highway
// reports as supported.
bool runs_here(const simd_target &t) { return t.bit == HWY_EMU128 || (hwy::SupportedTargets() & t.bit) != 0; }

// The entry of the highest bit compiled; back() needs the list to be non-empty.
const simd_target &portable_target() { return compiled_targets().back(); }

const std::string &simd_requested()
{
    // Read and lowercased once, on the first call, so later changes to the environment are not
    // seen.
    static const std::string name = [] {
        const char *v = std::getenv("GEN_SIMD");
        return lower(v ? v : "");
    }();
    return name;
}

simd_report simd()
{
    simd_report r;
    for (const simd_target &t : compiled_targets()) {
        r.compiled.push_back(t.name);
        if (runs_here(t))
            r.runnable.push_back(t.name);
    }
    r.requested = simd_requested();
    if (const simd_target *t = simd_in_use())
        r.in_use = t->name;
    return r;
}

const simd_target *simd_in_use()
{
    // Chosen once, on the first call, and kept for the life of the process, null included.
    static const simd_target *const chosen = choose();
    return chosen;
}

} // namespace gen
