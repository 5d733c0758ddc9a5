// The text of a run of gen with draws from any source: what encoding as a
// C library's rand() would (lib/rand/encode_as.cpp) builds on.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace gen {

// The crypt text of data with the round count and flips taken from draw,
// one call per draw, as rand() after srand().
std::string encode_text(const unsigned char *data, size_t size, const std::function<int()> &draw);

} // namespace gen
