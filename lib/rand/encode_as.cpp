// Encoding as a C library's build of gen would: its draws after
// srand(second).
#include "codec/encoder.hpp"
#include "family.hpp"
#include "gen/gen.hpp"

namespace gen {

std::string encode(const unsigned char *data, size_t size, uint32_t second)
{
    auto draws = authority_draws(glibc_family(), second);
    return encode_text(data, size, [&] { return draws->next(); });
}

std::optional<std::string> encode(const unsigned char *data, size_t size, uint32_t second,
                                  std::string_view libc)
{
    const family *f = find_family(libc);
    if (f == nullptr)
        return std::nullopt;
    model_draws draws(*f, second);
    return encode_text(data, size, [&] { return draws.next(); });
}

} // namespace gen
