#include "galois_field.h"

namespace hbx::rs {

GaloisField GaloisField::binary(int q, uint32_t poly)
{
    GaloisField f(q, true);
    uint32_t d = 1;
    for (int i = 0; i < q - 1; ++i) {
        f.exp_[size_t(i)] = int(d);
        f.log_[d] = i;
        d <<= 1;
        if (d & uint32_t(q))
            d ^= poly;
    }
    return f;
}

GaloisField GaloisField::prime(int q, int primitive)
{
    GaloisField f(q, false);
    long d = 1;
    for (int i = 0; i < q - 1; ++i) {
        f.exp_[size_t(i)] = int(d);
        f.log_[size_t(d)] = i;
        d = d * primitive % q;
    }
    return f;
}

int GaloisField::alpha_pow(long e) const
{
    long m = e % (q_ - 1);
    if (m < 0)
        m += q_ - 1;
    return exp_[size_t(m)];
}

int GaloisField::pow(int a, long e) const
{
    if (a == 0)
        return 0;
    if (e == 0)
        return 1;
    return alpha_pow(e * log_[size_t(a)]);
}

} // namespace hbx::rs
