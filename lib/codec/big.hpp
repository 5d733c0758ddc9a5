// A GMP integer that frees itself, for the values and scratch space the
// library keeps; it passes wherever GMP takes an mpz_t.
#pragma once

#include <gmp.h>

namespace gen {

class big {
public:
    big() { mpz_init(v_); }
    big(big &&o) noexcept : big() { mpz_swap(v_, o.v_); }
    big &operator=(big &&o) noexcept
    {
        mpz_swap(v_, o.v_);
        return *this;
    }
    ~big() { mpz_clear(v_); }

    operator mpz_ptr() { return v_; }
    operator mpz_srcptr() const { return v_; }

private:
    mpz_t v_;
};

} // namespace gen
