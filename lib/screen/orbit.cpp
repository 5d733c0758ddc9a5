#include "orbit.hpp"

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
        uint32_t sum = 0;
        for (int i = 0; i < words; ++i)
            sum += c[i];
        form.sum_add[k] = word_add * sum;
        form.up_delta[k] = c[0] * twin_w0;
    }
    return form;
}

uint64_t orbit_later_lanes(uint64_t mask, const round_set &set, int from, const orbit_form &form, bool twin,
                           const uint32_t *R, const uint32_t *w, int stride)
{
    for (uint64_t m = mask; m; m &= m - 1) {
        const int l = __builtin_ctzll(m);
        const bool passes = set.later_pass(R[l], from, [&](int k) {
            const uint32_t *c = rand_model::draw_coefficients(k);
            uint32_t acc = form.sum_add[k] + (twin ? form.up_delta[k] : 0);
            for (int t = 0; t < words; ++t)
                acc += c[t] * w[l + t * stride];
            return acc >> 1;
        });
        if (!passes)
            mask &= ~(uint64_t{1} << l);
    }
    return mask;
}

namespace {

// Screens window n of a ring of 31 words that holds its words, x_(k + n)
// at n % 31, then slides the ring on by one word. The sums of later draws
// are made when a seed still passes, once for every form.
void ring_step(const walk_out &walk, uint32_t *w, uint64_t n, const round_set &set)
{
    uint32_t sum[round_set::most_flips + 1];
    int made = 0;
    auto sum_of = [&](int k) {
        for (; made <= k; ++made) {
            const uint32_t *c = rand_model::draw_coefficients(made);
            uint32_t acc = 0;
            for (int j = 0; j < words; ++j)
                acc += c[j] * w[(n + j) % words];
            sum[made] = acc;
        }
        return sum[k];
    };
    for (int i = 0; i < walk.count; ++i) {
        const orbit_form &form = walk.forms[i];
        auto draw = [&](int k, uint32_t up) { return (sum_of(k) + form.sum_add[k] + up) >> 1; };
        if (set.passes_by(draw(0, 0), [&](int k) { return draw(k, 0); }))
            walk.out[i].push_back(w[n % words] + form.lower_add);
        if (set.passes_by(draw(0, form.up_delta[0]), [&](int k) { return draw(k, form.up_delta[k]); }))
            walk.out[i].push_back(w[n % words] + form.up_add);
    }
    w[n % words] = rand_model::orbit_next(w[(n + words - 1) % words]);
}

} // namespace

void orbit_in_turn(const walk_out &walk, uint64_t first, uint64_t count, const round_set &set)
{
    if (count == 0)
        return;
    uint32_t w[words];
    orbit_window(first, w);
    for (uint64_t n = 0; n < count; ++n)
        ring_step(walk, w, n, set);
}

} // namespace gen
