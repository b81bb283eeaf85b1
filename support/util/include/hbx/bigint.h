/* Non-negative big integers as digit arrays in an arbitrary base.
 *
 * A bigint is a dyn_array of int32_t digits, least significant first; count 0 is zero. The base is
 * not stored: every operation takes it, and all operands of one call use it. Digits must lie in
 * 0..base-1 and bases in 2..2147483647; the arithmetic is exact over that whole range. Results are
 * written into an existing record whose buffer is reused and grown (free items with free()); a
 * result may also be one of the operands. Each returns 0, or -1 for a NULL record, a base below 2,
 * a negative power or an operand digit outside 0..base-1 (the result is then zero). Allocation
 * failure prints "realloc" through perror and ends the process (status 1). */
#ifndef HBX_BIGINT_H
#define HBX_BIGINT_H

#include <stdint.h>
#include <hbx/common.h>

HBX_EXTERN_C_BEGIN

typedef dyn_array bigint;

/* r := the digits of v in base (v = 0 gives no digits). */
HBX_EXPORT int bigint_from_num(bigint *r, uint64_t v, int base);
/* r := one digit per character of s, the last character first, each the character code minus '0'.
 * Characters are not checked: a non-digit gives a digit outside 0..9. */
HBX_EXPORT int bigint_from_str(bigint *r, const char *s);
/* r := a + b. Drops one top zero digit; leading zeros of the operands stay. */
HBX_EXPORT int bigint_add(bigint *r, const bigint *a, const bigint *b, int base);
/* r := a x b. Drops one top zero digit; the product of two empty numbers is empty. */
HBX_EXPORT int bigint_mul(bigint *r, const bigint *a, const bigint *b, int base);
/* r := a to the power n (n >= 0); n = 0 gives the single digit 1. */
HBX_EXPORT int bigint_power(bigint *r, const bigint *a, int n, int base);
/* r := the value of a (digits in base `from`) written in base `to`. A source without leading zero
 * digits gives a result without them; a zero source gives no digits. */
HBX_EXPORT int bigint_base(bigint *r, const bigint *a, int from, int to);

HBX_EXTERN_C_END

#endif
