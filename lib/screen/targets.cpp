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

struct known_target {
    int64_t bit;
    const char *name;
};

// Best first, as Highway ranks them.
constexpr known_target known[] = {{HWY_AVX3_DL, "avx3_dl"}, {HWY_AVX3, "avx3"}, {HWY_AVX2, "avx2"},
                                  {HWY_SSE4, "sse4"},       {HWY_SVE2, "sve2"}, {HWY_SVE, "sve"},
                                  {HWY_NEON, "neon"},       {HWY_EMU128, "emu128"}};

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
    static const std::vector<simd_target> list = [] {
        std::vector<simd_target> l;
        for (const known_target &k : known)
            if ((HWY_TARGETS & k.bit) && progression_for(k.bit))
                l.push_back({k.bit, k.name,
                             {progression_for(k.bit), orbit_for(k.bit), lcg_for(k.bit), inverse_for(k.bit)}});
        return l;
    }();
    return list;
}

bool runs_here(const simd_target &t) { return t.bit == HWY_EMU128 || (hwy::SupportedTargets() & t.bit) != 0; }

const simd_target &portable_target() { return compiled_targets().back(); }

const std::string &simd_requested()
{
    static const std::string name = [] {
        const char *v = std::getenv("GEN_SIMD");
        std::string s = v ? v : "";
        for (char &c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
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
    static const simd_target *const chosen = choose();
    return chosen;
}

} // namespace gen
