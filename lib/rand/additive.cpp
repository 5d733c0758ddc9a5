// What glibc's generator and FreeBSD's share: 31 words, r[f] += r[b],
// output the sum shifted right by one.
#include "family.hpp"
#include "glibc_model.hpp"

static_assert(gen::early_draws <= gen::rand_model::early_draws);

namespace gen {

int additive_next(rand_state &st)
{
    uint32_t v = st.r[st.f] += st.r[st.b];
    st.f = st.f + 1 == 31 ? 0 : st.f + 1;
    st.b = st.b + 1 == 31 ? 0 : st.b + 1;
    return static_cast<int>(v >> 1);
}

void additive_start(rand_state &st)
{
    st.f = 3;
    st.b = 0;
    for (int i = 0; i < 310; ++i)
        additive_next(st);
}

void additive_early(const uint32_t w[31], int *out, int count)
{
    for (int k = 0; k < count; ++k)
        out[k] = rand_model::early_draw(k, w);
}

} // namespace gen
