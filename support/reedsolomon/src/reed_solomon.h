// Reed-Solomon code over a Galois field: systematic encoder and error-and-erasure decoder
// (Berlekamp-Massey on Forney syndromes, Chien search, Forney magnitudes).
#pragma once

#include "galois_field.h"

#include <span>
#include <vector>

namespace hbx::rs {

class ReedSolomon {
public:
    // Words of n symbols, k of them data; generator roots alpha^b .. alpha^(b+n-k-1).
    // Requires 1 <= n <= field size - 1 and 0 <= k <= n.
    ReedSolomon(GaloisField field, int n, int k, int b);

    static bool valid_lengths(int field_size, int n, int k)
    {
        return n >= 1 && n <= field_size - 1 && k >= 0 && k <= n;
    }

    int n() const { return n_; }
    int k() const { return k_; }
    int t() const { return t_; }
    const GaloisField &field() const { return field_; }

    // k data symbols in, n - k check symbols out; false (nothing written) when a symbol lies
    // outside the field.
    bool encode(std::span<const int> data, std::span<int> parity) const;

    // Decodes n symbols (negative = erasure). Returns 0, a count of corrections, or a negative
    // rs_status. The corrections of the last positive result are kept, errors first.
    int decode(std::span<const int> word);

    const std::vector<int> &positions() const { return positions_; }
    const std::vector<int> &values() const { return values_; }

    // The n - k syndromes R(alpha^(b+i)) of a word without erasures.
    std::vector<int> syndromes(std::span<const int> word, int count) const;

private:
    int locator(int index) const { return field_.alpha_pow(long(n_ - 1 - index)); }
    int eval(const std::vector<int> &poly, int x) const;

    GaloisField field_;
    int n_, k_, b_, t_;
    std::vector<int> generator_; // lowest degree first, monic
    std::vector<int> positions_;
    std::vector<int> values_;
};

} // namespace hbx::rs
