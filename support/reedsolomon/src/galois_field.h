// Arithmetic in GF(2^m) given by a primitive polynomial, or in a prime field GF(p) given by a
// primitive element. Elements are ints 0 .. q-1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hbx::rs {

using std::size_t;

class GaloisField {
public:
    // Binary field of q = 2^m elements reduced by `poly` (bit m set), primitive element 2.
    static GaloisField binary(int q, uint32_t poly);
    // Prime field of q elements with the given primitive element.
    static GaloisField prime(int q, int primitive);

    int size() const { return q_; }
    bool contains(int v) const { return v >= 0 && v < q_; }

    int add(int a, int b) const { return binary_ ? a ^ b : (a + b) % q_; }
    int sub(int a, int b) const { return binary_ ? a ^ b : (q_ + a - b) % q_; }
    int neg(int a) const { return binary_ ? a : (q_ - a) % q_; }
    int mul(int a, int b) const
    {
        if (a == 0 || b == 0)
            return 0;
        return exp_[(log_[a] + log_[b]) % (q_ - 1)];
    }
    // b must not be 0.
    int div(int a, int b) const
    {
        if (a == 0)
            return 0;
        return exp_[(log_[a] + (q_ - 1) - log_[b]) % (q_ - 1)];
    }
    int inv(int a) const { return div(1, a); }
    // a^e for any integer e (a != 0 when e < 0).
    int pow(int a, long e) const;
    // alpha^e for any integer e.
    int alpha_pow(long e) const;
    // i x a: a added i times (the integer multiple used by formal derivatives).
    int times(long i, int a) const { return binary_ ? ((i & 1) ? a : 0) : int((i % q_) * a % q_); }

private:
    GaloisField(int q, bool binary) : q_(q), binary_(binary), exp_(size_t(q - 1)), log_(size_t(q)) {}

    int q_;
    bool binary_;
    std::vector<int> exp_; // exp_[i] = alpha^i, i = 0 .. q-2
    std::vector<int> log_; // log_[alpha^i] = i; log_[0] is never read
};

} // namespace hbx::rs
