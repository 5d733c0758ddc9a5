#include "orbit.hpp"

#include <numeric>

namespace gen {

using rand_model::words;

orbit_form make_orbit_form(const orbit_place &place)
{
    const uint32_t word_add = place.word_add, twin_w0 = place.twin_w0;
    // Every word adds word_add, so each sum adds word_add times the sum of
    // its coefficients; the twin's first word adds twin_w0 times c_0.
    orbit_form form{word_add, word_add + twin_w0, {}, {}};
    for (int k = 0; k <= round_set::most_flips; ++k) {
        const uint32_t *c = rand_model::draw_coefficients(k);
        form.sum_add[k] = word_add * std::accumulate(c, c + words, 0u);
        form.up_delta[k] = c[0] * twin_w0;
    }
    return form;
}

uint64_t orbit_later_lanes(uint64_t mask, const round_set &set, int from, const orbit_form &form, bool twin,
                           const uint32_t *w, int stride)
{
    for (uint64_t m = mask; m; m &= m - 1) {
        const int l = __builtin_ctzll(m);
        auto draw = [&](int k) {
            return (form.sum_add[k] + (twin ? form.up_delta[k] : 0) + rand_model::draw_sum(k, w + l, stride)) >> 1;
        };
        if (!set.later_pass(draw(0) % round_modulus, from, draw))
            mask &= ~(uint64_t{1} << l);
    }
    return mask;
}

void orbit_in_turn(const walk_out &walk, uint64_t first, uint64_t count, const round_set &set)
{
    if (count == 0)
        return;
    // Window n's words are w[n .. n + 30]; its first draw's sum is made
    // once for every form and side.
    std::vector<uint32_t> w(count + words - 1);
    orbit_window(first, w.data(), static_cast<int>(w.size()));
    for (uint64_t n = 0; n < count; ++n) {
        const uint32_t sum = rand_model::draw_sum(0, &w[n], 1);
        for (int i = 0; i < walk.count; ++i)
            for (bool twin : {false, true}) {
                const orbit_form &form = walk.forms[i];
                const uint32_t R = ((sum + form.sum_add[0] + (twin ? form.up_delta[0] : 0)) >> 1) % round_modulus;
                if (set.member[R] && orbit_later_lanes(1, set, 0, form, twin, &w[n], 1))
                    walk.out[i].push_back(w[n] + (twin ? form.up_add : form.lower_add));
            }
    }
}

} // namespace gen
