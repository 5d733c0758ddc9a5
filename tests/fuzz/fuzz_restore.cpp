// libFuzzer target: round trips through the search. Up to 64 bytes, or
// 2^k or 2^k - 1 of them (where draws modulo 2^32 make a reading many
// times over), are encoded at a second with the draws of a family the
// input picks, then restored by searching a window that starts up to two
// days after it. The result must be those bytes, made by the second it
// names, or ambiguous, or no match where the window leaves the second
// out: never other bytes.
// The window keeps a crypt that reads one way short; one that reads
// several ways is counted over the whole range of its family, which costs
// minutes where it reads as hundreds of round counts (a pair or two among
// zeros): those are timed in bench/worst.sh, not tried here.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gen/gen.hpp"

namespace {

// Round counts that the crypt reads as, from its structure alone.
size_t readings(const std::string &crypt)
{
    gen::restore_options o;
    o.unverified = true;
    gen::restored r = gen::restore(crypt, o);
    size_t n = r.ok ? 1 : 0;
    for (const gen::candidate &c : r.candidates)
        n += c.rounds.size();
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 14)
        return 0;
    uint32_t second, offset, window;
    memcpy(&second, data, 4);
    memcpy(&offset, data + 4, 4);
    memcpy(&window, data + 8, 4);
    offset %= 2 * 86400 + 1;
    window %= 2 * 86400 + 1;
    static const std::vector<gen::libc_family> families = gen::libc_families();
    const std::string libc = families[data[12] % families.size()].name;
    const unsigned char shape = data[13];
    const unsigned char *flag = data + 14;
    size_t n = std::min<size_t>(size - 14, 64);
    // 2, 4, ... 64 bytes, or one fewer.
    if (shape & 0x80)
        n = std::min(n, (size_t{2} << (shape % 6)) - ((shape >> 3) & 1));

    std::string crypt = *gen::encode(flag, n, second, libc);
    if (readings(crypt) > 16)
        return 0;
    gen::restore_options o;
    o.newest = second + offset;
    o.window = window;
    o.libc = {libc};
    o.jobs = 1;
    gen::restored r = gen::restore(crypt, o);

    if (r.ok) {
        std::string got(r.bytes.begin(), r.bytes.end()), want(flag, flag + n);
        // Documented: a final 0 of an even length after some rounds may be
        // gen's padding, and goes.
        bool padding = n % 2 == 0 && n > 0 && flag[n - 1] == 0 && r.rounds > 0 &&
                       got == want.substr(0, n - 1);
        // Another second may make the same crypt (a crypt of one pair, say).
        if ((got != want && !padding) || *gen::encode(flag, n, r.second, libc) != crypt)
            __builtin_trap();
    } else if (r.kind == gen::status::no_match) {
        if (offset <= window)
            __builtin_trap();
    } else if (r.kind != gen::status::ambiguous) {
        __builtin_trap();
    }
    return 0;
}
