/*
 * Arithmetic on non-negative integers held as int32_t digit arrays in a base of 2 or more, lowest
 * digit first. The exported functions check pointers, base and digit range, and then pass on to
 * helpers that do no checks and write the result while they still read the operands. When the
 * result record is also an operand, the work therefore goes through a scratch record. Rejected
 * input empties the result and returns -1.
 */
#include <hbx/bigint.h>

#include <cstring>
#include <utility>

namespace {

using digit = int32_t;

digit *digits(const bigint *b)
{
    return static_cast<digit *>(b->items);
}

// Callers write all n digits themselves afterwards; the content of newly reserved room is not
// relied on.
void set_count(bigint *b, size_t n)
{
    hbx_dyn_reserve(b, n, sizeof(digit));
    b->count = n;
}

void copy_into(bigint *dst, const bigint *src)
{
    set_count(dst, src->count);
    if (src->count)
        std::memcpy(dst->items, src->items, src->count * sizeof(digit));
}

// Drops at most one zero. For non-zero operands without leading zeros that is enough, because only
// the top position of a sum or product can be left unused.
void drop_top_zero(bigint *r)
{
    if (r->count > 0 && digits(r)[r->count - 1] == 0)
        --r->count;
}

// Keeps digits within 0..base-1, which bounds the carries in add and mul. An empty number passes.
// Digits made by bigint_from_str are first checked here: 'a' is stored as 49, which base 10
// refuses.
bool valid_digits(const bigint *b, int base)
{
    for (size_t i = 0; i < b->count; ++i)
        if (digits(b)[i] < 0 || digits(b)[i] >= base)
            return false;
    return true;
}

// A scratch record that frees its digits.
struct scratch {
    bigint b{};
    ~scratch() { free(b.items); }
};

// Runs op into r, or into a scratch record that then takes r's place when r is also an operand:
// the operations read their operands while they write the result.
template <typename Op>
void into(bigint *r, bool aliased, Op op)
{
    if (!aliased) {
        op(r);
        return;
    }
    scratch t;
    op(&t.b);
    // The old digits of r move into t and are freed with it, which must not happen before op has
    // finished reading them.
    std::swap(*r, t.b);
}

// Splits off the lowest digit until the rest is below base, so no leading zero is stored: 305 in
// base 10 gives 5, 0, 3. Zero becomes an empty array.
void from_num(bigint *r, uint64_t v, int base)
{
    r->count = 0;
    if (v == 0)
        return;
    const uint64_t b = uint64_t(base);
    for (;;) {
        hbx_dyn_reserve(r, r->count + 1, sizeof(digit));
        digits(r)[r->count++] = digit(v % b);
        if (v < b)
            break;
        v /= b;
    }
}

// 64-bit intermediate values: a digit product plus a digit and a carry stays below base^2 < 2^62.
void add(bigint *r, const bigint *a, const bigint *b, int base)
{
    // One position more than the longer operand, for the last carry: 99 + 1 gives 0, 0, 1, while
    // 25 + 1 leaves a zero on top that is dropped.
    const size_t n = (a->count > b->count ? a->count : b->count) + 1;
    set_count(r, n);
    int64_t carry = 0;
    for (size_t i = 0; i < n; ++i) {
        int64_t t = carry;
        if (i < a->count)
            t += digits(a)[i];
        if (i < b->count)
            t += digits(b)[i];
        digits(r)[i] = digit(t % base);
        carry = t / base;
    }
    drop_top_zero(r);
}

void mul(bigint *r, const bigint *a, const bigint *b, int base)
{
    const size_t n = a->count + b->count;
    set_count(r, n);
    // Every row below adds onto the digits left by earlier rows, so they have to start at 0.
    if (n)
        std::memset(r->items, 0, n * sizeof(digit));
    digit *rd = digits(r);
    for (size_t i = 0; i < a->count; ++i) {
        int64_t carry = 0;
        for (size_t j = 0; j < b->count; ++j) {
            const int64_t t = int64_t(digits(a)[i]) * digits(b)[j] + rd[i + j] + carry;
            rd[i + j] = digit(t % base);
            carry = t / base;
        }
        // Row i is the first to reach this position, so the carry is stored, not added. 12 x 34
        // holds 8, 6, 0, 0 after the first row and 8, 0, 4, 0 after the second, which is 408.
        rd[i + b->count] = digit(carry);
    }
    drop_top_zero(r);
}

// r := r x a, repeated: the same steps as raising to a power one factor at a time.
void mul_by(bigint *r, const bigint *a, int base, bigint *tmp)
{
    // mul clears its output before reading the operands, so the old value of r must be moved out
    // first.
    copy_into(tmp, r);
    mul(r, tmp, a, base);
}

void power(bigint *r, const bigint *a, int n, int base)
{
    if (n == 0) {
        // The zeroth power is 1, for an empty a too.
        set_count(r, 1);
        digits(r)[0] = 1;
        return;
    }
    // r starts as a itself, so n - 1 multiplications remain.
    copy_into(r, a);
    scratch tmp;
    for (int k = 1; k < n; ++k)
        mul_by(r, a, base, &tmp.b);
}

// Sum of a[i] x from^i in base `to`; from^i grows by one factor per position.
void change_base(bigint *r, const bigint *a, int from, int to)
{
    r->count = 0;
    scratch big_from, place, d, term, tmp;
    // The old base written in digits of the new one: 16 becomes 6, 1 in base 10. Hexadecimal 1F is
    // then summed as 15 x 1 + 1 x 16 and ends as 1, 3.
    from_num(&big_from.b, uint64_t(from), to);
    for (size_t i = 0; i < a->count; ++i) {
        if (i == 0)
            power(&place.b, &big_from.b, 0, to);
        else if (i == 1)
            copy_into(&place.b, &big_from.b);
        else
            mul_by(&place.b, &big_from.b, to, &tmp.b);
        from_num(&d.b, uint64_t(digits(a)[i]), to);
        mul(&term.b, &place.b, &d.b, to);
        // add resizes r before it reads its operands, so the running sum is read from a copy. tmp
        // is free for this, since mul_by is done with it.
        copy_into(&tmp.b, r);
        add(r, &tmp.b, &term.b, to);
    }
}

int fail(bigint *r)
{
    if (r)
        r->count = 0;
    return -1;
}

} // namespace

extern "C" {

int bigint_from_num(bigint *r, uint64_t v, int base)
{
    if (r == nullptr || base < 2)
        return fail(r);
    from_num(r, v, base);
    return 0;
}

int bigint_from_str(bigint *r, const char *s)
{
    if (r == nullptr || s == nullptr)
        return fail(r);
    const size_t n = std::strlen(s);
    set_count(r, n);
    // Reverses the text, so "305" becomes 5, 0, 3. Characters are not checked here, and an empty
    // text gives an empty number with result 0.
    for (size_t i = 0; i < n; ++i)
        digits(r)[i] = digit(static_cast<signed char>(s[n - 1 - i])) - 48;
    return 0;
}

int bigint_add(bigint *r, const bigint *a, const bigint *b, int base)
{
    if (r == nullptr || a == nullptr || b == nullptr || base < 2 || !valid_digits(a, base) ||
        !valid_digits(b, base))
        return fail(r);
    into(r, r == a || r == b, [&](bigint *out) { add(out, a, b, base); });
    return 0;
}

int bigint_mul(bigint *r, const bigint *a, const bigint *b, int base)
{
    if (r == nullptr || a == nullptr || b == nullptr || base < 2 || !valid_digits(a, base) ||
        !valid_digits(b, base))
        return fail(r);
    into(r, r == a || r == b, [&](bigint *out) { mul(out, a, b, base); });
    return 0;
}

int bigint_power(bigint *r, const bigint *a, int n, int base)
{
    if (r == nullptr || a == nullptr || n < 0 || base < 2 || !valid_digits(a, base))
        return fail(r);
    into(r, r == a, [&](bigint *out) { power(out, a, n, base); });
    return 0;
}

int bigint_base(bigint *r, const bigint *a, int from, int to)
{
    if (r == nullptr || a == nullptr || from < 2 || to < 2 || !valid_digits(a, from))
        return fail(r);
    into(r, r == a, [&](bigint *out) { change_base(out, a, from, to); });
    return 0;
}

} // extern "C"
