// libFuzzer target: each vector target this CPU runs against the portable
// one. The input picks a target, a family, the wanted round counts (with
// the pairs of their first flips among some numbers, or none) and a
// stretch of seeds, and of the orbit's windows for the 31-word families:
// both targets must give the same seeds in the same order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rand/family.hpp"
#include "screen/orbit.hpp"
#include "screen/screen.hpp"

namespace {

using namespace gen;

std::vector<const simd_target *> runnable()
{
    std::vector<const simd_target *> all;
    for (const simd_target &t : compiled_targets())
        if (runs_here(t))
            all.push_back(&t);
    return all;
}

void seeds(const simd_target &t, const family &f, uint32_t first, uint64_t count, const round_set &set,
           std::vector<uint32_t> &out)
{
    const uint64_t head = std::min<uint64_t>(count, (1ull << 32) - first);
    screen_seeds(t, f, first, head, set, out);
    screen_seeds(t, f, 0, count - head, set, out);
}

std::vector<uint32_t> walk(const simd_target &t, const orbit_form &form, uint64_t first, uint64_t count,
                           const round_set &set)
{
    std::vector<uint32_t> out;
    t.kernels.orbit(&form, 1, first, count, set, &out);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 12)
        return 0;
    static const std::vector<const simd_target *> targets = runnable();
    const simd_target &t = *targets[data[0] % targets.size()];
    const family &f = *all_families()[data[1] % all_families().size()];
    uint32_t first;
    uint16_t count;
    memcpy(&first, data + 2, 4);
    memcpy(&count, data + 6, 2);
    const int flips = data[8] % 6, numbers = 2 + data[9] % 200;
    const unsigned pairs = static_cast<unsigned>(((numbers - 1) | 1) / 2 + 1);
    round_set set;
    if (flips > 0)
        set.screen_flips(flips, numbers);
    for (size_t i = 10; i + 1 < size; i += 2) {
        const int R = (data[i] | data[i + 1] << 8) % round_modulus;
        set.add(R, [&](int k) { return static_cast<int>((data[i] + 7u * static_cast<unsigned>(k)) % pairs); });
    }

    std::vector<uint32_t> got, want;
    seeds(t, f, first, count, set, got);
    seeds(portable_target(), f, first, count, set, want);
    if (got != want)
        abort();
    if (f.orbit) {
        const orbit_form form = make_orbit_form(*f.orbit);
        const uint64_t from = first % (rand_model::orbit_length - count);
        if (walk(t, form, from, count, set) != walk(portable_target(), form, from, count, set))
            abort();
    }
    return 0;
}
