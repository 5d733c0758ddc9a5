// Decoding at a second: the round count and flips from the draws that
// confirm a family's (the C library's own where this process has it).
#pragma once

#include <cstdint>
#include <vector>

#include "codec/decode.hpp"
#include "rand/family.hpp"

namespace gen {

// Takes the round count and the flips of a run at second t from the
// draws that confirm family f's (authority_draws), and decodes.
bool decode_at(const crypt_numbers &numbers, const family &f, uint32_t t,
               std::vector<unsigned char> &out, decode_mode mode = decode_mode::write);

// The round count gen built with family f draws at second t, from the
// same draws.
int rounds_at(const family &f, uint32_t t);

} // namespace gen
