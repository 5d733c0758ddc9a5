/*
 * Rebuilds a run at second t from a family's authority draws. The first draw modulo round_modulus
 * gives the round count R, and the draws after it give the flips that decode_pairs undoes.
 */
#include "decode_at.hpp"

#include <climits>

namespace gen {

int rounds_at(const family &f, uint32_t t) { return authority_draws(f, t)->next() % round_modulus; }

bool decode_at(const crypt_numbers &numbers, const family &f, uint32_t t,
               std::vector<unsigned char> &out, decode_mode mode)
{
    if (numbers.size() > INT_MAX)
        return false;
    std::unique_ptr<draw_source> draws = authority_draws(f, t);
    int R = draws->next() % round_modulus;
    return decode_pairs(numbers, R,
                        draw_flips(static_cast<int>(numbers.size()), R, [&] { return draws->next(); }),
                        out, mode);
}

} // namespace gen
