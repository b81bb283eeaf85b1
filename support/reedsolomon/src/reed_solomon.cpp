#include "reed_solomon.h"

#include <hbx/rs.h>

#include <algorithm>

namespace hbx::rs {

namespace {

using Poly = std::vector<int>; // lowest degree first

Poly multiply(const GaloisField &f, const Poly &a, const Poly &b)
{
    Poly out(a.size() + b.size() - 1, 0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            out[i + j] = f.add(out[i + j], f.mul(a[i], b[j]));
    return out;
}

void truncate_to(Poly &p, size_t terms)
{
    if (p.size() > terms)
        p.resize(terms);
}

void trim(Poly &p)
{
    while (p.size() > 1 && p.back() == 0)
        p.pop_back();
}

Poly derivative(const GaloisField &f, const Poly &p)
{
    Poly out(p.size() > 1 ? p.size() - 1 : 1, 0);
    for (size_t i = 1; i < p.size(); ++i)
        out[i - 1] = f.times(long(i), p[i]);
    return out;
}

bool all_zero(const std::vector<int> &v)
{
    return std::all_of(v.begin(), v.end(), [](int s) { return s == 0; });
}

} // namespace

ReedSolomon::ReedSolomon(GaloisField field, int n, int k, int b)
    : field_(std::move(field)), n_(n), k_(k), b_(b), t_((n - k) / 2), generator_{1}
{
    for (int j = 0; j < n - k; ++j)
        generator_ = multiply(field_, generator_, {field_.neg(field_.alpha_pow(b + j)), 1});
}

int ReedSolomon::eval(const Poly &poly, int x) const
{
    int acc = 0;
    for (size_t i = poly.size(); i-- > 0;)
        acc = field_.add(field_.mul(acc, x), poly[i]);
    return acc;
}

bool ReedSolomon::encode(std::span<const int> data, std::span<int> parity) const
{
    if (!std::all_of(data.begin(), data.end(), [&](int s) { return field_.contains(s); }))
        return false;
    const int m = n_ - k_;
    if (m == 0)
        return true;
    std::vector<int> cell(size_t(m), 0);
    for (int symbol : data) {
        const int feedback = field_.add(cell[size_t(m - 1)], symbol);
        for (int j = m - 1; j >= 0; --j) {
            const int below = j > 0 ? cell[size_t(j - 1)] : 0;
            cell[size_t(j)] = field_.sub(below, field_.mul(feedback, generator_[size_t(j)]));
        }
    }
    for (int i = 0; i < m; ++i)
        parity[size_t(i)] = field_.neg(cell[size_t(m - 1 - i)]);
    return true;
}

std::vector<int> ReedSolomon::syndromes(std::span<const int> word, int count) const
{
    std::vector<int> s(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int x = field_.alpha_pow(b_ + i);
        int acc = 0;
        for (int symbol : word) // word[0] is the highest coefficient
            acc = field_.add(field_.mul(acc, x), symbol);
        s[size_t(i)] = acc;
    }
    return s;
}

int ReedSolomon::decode(std::span<const int> word)
{
    positions_.clear();
    values_.clear();
    const int two_t = 2 * t_;

    std::vector<int> received(static_cast<size_t>(n_));
    std::vector<int> erasures;
    for (int i = 0; i < n_; ++i) {
        const int s = word[size_t(i)];
        if (s < 0) {
            erasures.push_back(i);
            received[size_t(i)] = 0;
        } else if (!field_.contains(s)) {
            return RS_ERR_ARGUMENT;
        } else {
            received[size_t(i)] = s;
        }
    }
    const int r = int(erasures.size());
    if (r > two_t)
        return RS_ERR_CAPACITY;

    // Every check symbol is tested, also the one an odd n - k leaves out of the correction, so that
    // a word reported clean is a codeword of the full code.
    const std::vector<int> all = syndromes(received, n_ - k_);
    if (all_zero(all)) {
        // The erased symbols were all 0; they are still reported so that the caller overwrites its
        // erasure marks.
        for (int p : erasures) {
            positions_.push_back(p);
            values_.push_back(0);
        }
        return r;
    }

    // Erasure locator G(x) = prod (1 - X_j x).
    Poly erasure_locator{1};
    for (int p : erasures)
        erasure_locator = multiply(field_, erasure_locator, {1, field_.neg(locator(p))});

    Poly T(all.begin(), all.begin() + two_t);
    if (r > 0) {
        T = multiply(field_, T, erasure_locator);
        truncate_to(T, size_t(two_t));
    }

    // Berlekamp-Massey over the Forney syndromes T_r .. T_(2t-1).
    Poly L{1}, B{1};
    int l = 0;
    for (int j = r + 1; j <= two_t; ++j) {
        int d = 0;
        for (int i = 0; i <= l && i < int(L.size()); ++i)
            if (j - 1 - i >= 0)
                d = field_.add(d, field_.mul(L[size_t(i)], T[size_t(j - 1 - i)]));
        Poly xB(B.size() + 1, 0);
        std::copy(B.begin(), B.end(), xB.begin() + 1);
        if (d == 0) {
            B = std::move(xB);
            continue;
        }
        Poly next = L;
        if (next.size() < xB.size())
            next.resize(xB.size(), 0);
        for (size_t i = 0; i < xB.size(); ++i)
            next[i] = field_.sub(next[i], field_.mul(d, xB[i]));
        if (2 * l < j - r) {
            B = L;
            const int inv_d = field_.inv(d);
            for (int &c : B)
                c = field_.mul(c, inv_d);
            l = j - r - l;
        } else {
            B = std::move(xB);
        }
        L = std::move(next);
    }
    trim(L);
    const int degree = int(L.size()) - 1;
    if (degree > t_)
        return RS_ERR_LOCATOR_DEGREE;

    // Chien search over every position of the word.
    std::vector<int> error_positions;
    for (int i = 0; i < n_; ++i)
        if (eval(L, field_.inv(locator(i))) == 0)
            error_positions.push_back(i);
    const int e = int(error_positions.size());
    if (2 * e + r > two_t)
        return RS_ERR_CAPACITY;
    if (e != degree)
        return RS_ERR_ROOT_COUNT;

    Poly W = multiply(field_, T, L);
    truncate_to(W, size_t(two_t));
    trim(W);
    const Poly P = r > 0 ? multiply(field_, L, erasure_locator) : L;
    const Poly dP = derivative(field_, P);

    std::vector<int> fixed_positions = error_positions;
    fixed_positions.insert(fixed_positions.end(), erasures.begin(), erasures.end());
    std::vector<int> corrected = received;
    std::vector<int> fixed_values;
    for (int p : fixed_positions) {
        const int x_inv = field_.inv(locator(p));
        const int denominator = eval(dP, x_inv);
        // A zero derivative means a repeated errata root (an error located on an erasure): the
        // magnitude is undefined and the word cannot be corrected.
        if (denominator == 0)
            return RS_ERR_MAGNITUDE;
        const int scale = field_.alpha_pow(long(n_ - 1 - p) * (1 - b_));
        const int magnitude = field_.neg(field_.mul(scale, field_.div(eval(W, x_inv), denominator)));
        const int value = field_.sub(received[size_t(p)], magnitude);
        corrected[size_t(p)] = value;
        fixed_values.push_back(value);
    }

    // Beyond its capacity the decoder may settle on a wrong locator; a result that is not a
    // codeword is refused rather than handed back as a correction.
    if (!all_zero(syndromes(corrected, n_ - k_)))
        return RS_ERR_NOT_CODEWORD;

    positions_ = std::move(fixed_positions);
    values_ = std::move(fixed_values);
    return int(positions_.size());
}

} // namespace hbx::rs
