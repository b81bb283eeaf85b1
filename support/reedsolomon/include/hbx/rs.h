/* Reed-Solomon codec of hbxreedsolomon: systematic encoding and error-and-erasure decoding over
 * GF(2^m) or the prime field GF(929), one codec per symbology family and block size.
 *
 * Words of n symbols hold the coefficient of x^(n-1) at index 0; the first k symbols are data, the
 * n - k check symbols follow. In rs_decode a negative symbol marks an erasure (value unknown).
 * The decoder never changes the word it is given: it reports corrections (position, value) that the
 * caller writes back. A codec has no shared state: different codecs may be used in different
 * threads, one codec by one thread at a time. Allocation failure prints the failed call through
 * perror and ends the process (status 1). */
#ifndef HBX_RS_H
#define HBX_RS_H

#include <stdint.h>
#include <hbx/common.h>

HBX_EXTERN_C_BEGIN

/* Opaque; made by one of the rs_init_* constructors, freed by rs_free. */
typedef struct rs_codec rs_codec;

/* Results of the constructors and of rs_decode / rs_decode_u8 (positive decode results are counts). */
enum rs_status {
    RS_OK = 0,
    RS_ERR_LOCATOR_DEGREE = -1, /* the error locator's degree exceeds t */
    RS_ERR_ROOT_COUNT = -2,     /* locator roots found differ from its degree */
    RS_ERR_MAGNITUDE = -3,      /* an error magnitude cannot be computed (zero locator derivative) */
    RS_ERR_POSITION = -4,       /* an error position is out of the word */
    RS_ERR_CAPACITY = -5,       /* more than 2t erasures, or 2 x errors + erasures > 2t */
    RS_ERR_NOT_CODEWORD = -6,   /* the corrected word would not be a codeword */
    RS_ERR_ARGUMENT = -7        /* NULL pointer, bad block lengths or a symbol outside the field */
};

/* Constructors: *rs receives a new codec for words of n symbols with k data symbols, or NULL with
 * RS_ERR_ARGUMENT when 1 <= n <= field size - 1 and 0 <= k <= n do not hold (each position needs its
 * own locator). The codec is freed with rs_free.
 *   rs_init_test   GF(16),  polynomial 0x13,  first root a^1
 *   rs_init_qr     GF(256), polynomial 0x11D, first root a^0
 *   rs_init_dmx    GF(256), polynomial 0x12D, first root a^1
 *   rs_init_pdf417 GF(929), primitive element 3, first root 3^1 */
HBX_EXPORT int rs_init_test(rs_codec **rs, int n, int k);
HBX_EXPORT int rs_init_qr(rs_codec **rs, int n, int k);
HBX_EXPORT int rs_init_dmx(rs_codec **rs, int n, int k);
HBX_EXPORT int rs_init_pdf417(rs_codec **rs, int n, int k);

/* Frees the codec and everything it holds; NULL is ignored. */
HBX_EXPORT void rs_free(rs_codec *rs);

/* k data symbols in, n - k check symbols out (highest degree first). Symbols outside the field leave
 * parity unwritten. */
HBX_EXPORT void rs_encode(rs_codec *rs, const int *data, int *parity);
/* The same for byte symbols; check symbols are stored as their low 8 bits. */
HBX_EXPORT void rs_encode_u8(rs_codec *rs, const uint8_t *data, uint8_t *parity);

/* Decodes a word of n symbols (negative = erasure). 0: a codeword, nothing to correct; a positive
 * count: that many corrected symbols (errors plus erasures, erasures always listed), read them with
 * rs_get_corrections; negative: an rs_status, the word is not correctable. A positive result always
 * turns the word into a codeword of the full code. */
HBX_EXPORT int rs_decode(rs_codec *rs, const int *word);
/* Copies n bytes into symbols and decodes them (bytes cannot express erasures). */
HBX_EXPORT int rs_decode_u8(rs_codec *rs, const uint8_t *word);

/* After a positive decode: the word indices of the corrected symbols (errors in increasing index,
 * then erasures in increasing index) and their corrected values in the same order. Either pointer
 * may be NULL; each array needs room for the count the decode returned. Writes nothing after a
 * decode that returned 0 or less. */
HBX_EXPORT void rs_get_corrections(rs_codec *rs, int *positions, int *values);
/* The same with the low 8 bits of each value. */
HBX_EXPORT void rs_get_corrections_u8(rs_codec *rs, int *positions, uint8_t *values);

HBX_EXTERN_C_END

#endif
