/* Length-counted byte strings of hbxutil: the string record, string lists, a buffered read stream
 * over a caller's read function, and the C-escape quoting the INI store uses for its values.
 *
 * Strings hold any byte, NUL included; no encoding is interpreted. Case-insensitive operations fold
 * the ASCII letters A-Z only, whatever the process locale.
 *
 * Results: functions that change a string return 0 or -1 (on error the destination is unchanged
 * unless its line says otherwise); constructors return a new string or NULL; searches a position or
 * -1; equality tests 1, 0 or -1; orderings < 0, 0, > 0 and -32768 (BSTR_CMP_ERR) for a bad argument.
 * Every new bstr / bstrList belongs to the caller: free it with bdestroy / bstrListDestroy.
 * No function keeps state between calls; one object must not be used by two threads at once. */
#ifndef HBX_BSTR_H
#define HBX_BSTR_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <hbx/common.h>

HBX_EXTERN_C_BEGIN

/* A writable string has data != NULL, capacity > 0, 0 <= length < capacity and data[length] == 0.
 * A record with capacity <= 0 (or below its length) is read-only: it wraps foreign bytes and is
 * accepted by the reading functions only. */
typedef struct bstr {
    int32_t capacity; /* bytes allocated for data */
    int32_t length;   /* bytes in use */
    char *data;
} bstr;

/* The list owns its entries. */
typedef struct bstrList {
    int32_t count;
    int32_t capacity;
    bstr **entries;
} bstrList;

/* Shape of fread: returns the number of bytes written to buf (size * count requested). */
typedef size_t (*read_block_fn)(void *buf, size_t size, size_t count, void *parm);
/* Returns the next byte 0..255, or a negative value at the end of input. */
typedef int (*get_char_fn)(void *parm);
/* A negative result stops the split and becomes its result. */
typedef int (*split_piece_fn)(void *parm, int offset, int length);
typedef int (*stream_piece_fn)(void *parm, int offset, const bstr *piece);

typedef struct bstream {
    bstr *buffer;       /* bytes read ahead */
    void *parm;         /* handed to read */
    read_block_fn read;
    int32_t at_end;     /* set once read delivered nothing */
    int32_t block_size; /* bytes requested per read */
} bstream;

#define BSTR_CMP_ERR (-32768)

/* Construction and memory */
HBX_EXPORT bstr *bfromcstr(const char *s);
HBX_EXPORT bstr *bfromcstralloc(int size, const char *s);
HBX_EXPORT bstr *blk2bstr(const void *blk, int len);
HBX_EXPORT bstr *bstrcpy(const bstr *b);
/* Substring with clipping: a negative left shortens len; an empty range gives an empty string. */
HBX_EXPORT bstr *bmidstr(const bstr *b, int left, int len);
/* Frees data and record; -1 (nothing freed) for NULL or a read-only string. */
HBX_EXPORT int bdestroy(bstr *b);
HBX_EXPORT int balloc(bstr *b, int n);
HBX_EXPORT int ballocmin(bstr *b, int n);
/* New NUL-terminated heap copy (free with bcstrfree); inner NUL bytes become z. */
HBX_EXPORT char *bstr2cstr(const bstr *b, char z);
HBX_EXPORT int bcstrfree(char *s);

/* Assignment: the destination keeps its record. */
HBX_EXPORT int bassign(bstr *a, const bstr *b);
HBX_EXPORT int bassignmidstr(bstr *a, const bstr *b, int left, int len);
/* On a failed growth a keeps the part of s that fitted and -1 is returned. */
HBX_EXPORT int bassigncstr(bstr *a, const char *s);
HBX_EXPORT int bassignblk(bstr *a, const void *blk, int len);
HBX_EXPORT int bassignformat(bstr *a, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
/* Reads up to and including term; 1 when the input ended before any byte was read. */
HBX_EXPORT int bassigngets(bstr *a, get_char_fn getc_fn, void *parm, char term);

/* Appending */
HBX_EXPORT int bconcat(bstr *a, const bstr *b);
HBX_EXPORT int bconchar(bstr *a, char c);
HBX_EXPORT int bcatblk(bstr *a, const void *blk, int len);
HBX_EXPORT int bcatcstr(bstr *a, const char *s);
HBX_EXPORT int bformata(bstr *a, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
/* Appends at most count bytes; a negative result other than -1 is minus the size worth retrying. */
HBX_EXPORT int bvcformata(bstr *a, int count, const char *fmt, va_list ap);
HBX_EXPORT int breada(bstr *a, read_block_fn read_fn, void *parm);
/* As bassigngets, appending; 1 when the input ended and a is empty. */
HBX_EXPORT int bgetsa(bstr *a, get_char_fn getc_fn, void *parm, char term);

/* New strings from text sources; NULL on failure (bgets also when nothing was read). */
HBX_EXPORT bstr *bformat(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
HBX_EXPORT bstr *bread(read_block_fn read_fn, void *parm);
HBX_EXPORT bstr *bgets(get_char_fn getc_fn, void *parm, char term);

/* Editing in place */
HBX_EXPORT int btrunc(bstr *b, int n);
HBX_EXPORT int bdelete(bstr *b, int pos, int len);
HBX_EXPORT int binsert(bstr *b, int pos, const bstr *s, char fill);
HBX_EXPORT int binsertch(bstr *b, int pos, int len, char fill);
HBX_EXPORT int breplace(bstr *b, int pos, int len, const bstr *s, char fill);
HBX_EXPORT int bsetstr(bstr *b, int pos, const bstr *s, char fill);
HBX_EXPORT int bpattern(bstr *b, int len);
HBX_EXPORT int bfindreplace(bstr *b, const bstr *find, const bstr *repl, int pos);
HBX_EXPORT int bfindreplacecaseless(bstr *b, const bstr *find, const bstr *repl, int pos);
HBX_EXPORT int btoupper(bstr *b);
HBX_EXPORT int btolower(bstr *b);
/* White space: space, TAB, LF, VT, FF, CR. */
HBX_EXPORT int bltrimws(bstr *b);
HBX_EXPORT int brtrimws(bstr *b);
HBX_EXPORT int btrimws(bstr *b);

/* Comparison */
HBX_EXPORT int biseq(const bstr *a, const bstr *b);
HBX_EXPORT int biseqcstr(const bstr *b, const char *s);
HBX_EXPORT int biseqcaseless(const bstr *a, const bstr *b);
HBX_EXPORT int biseqcstrcaseless(const bstr *b, const char *s);
HBX_EXPORT int bisstemeqblk(const bstr *b, const void *blk, int len);
HBX_EXPORT int bisstemeqcaselessblk(const bstr *b, const void *blk, int len);
HBX_EXPORT int bstrcmp(const bstr *a, const bstr *b);
HBX_EXPORT int bstrncmp(const bstr *a, const bstr *b, int n);
HBX_EXPORT int bstricmp(const bstr *a, const bstr *b);
HBX_EXPORT int bstrnicmp(const bstr *a, const bstr *b, int n);

/* Searching */
HBX_EXPORT int binstr(const bstr *s, int pos, const bstr *find);
HBX_EXPORT int binstrr(const bstr *s, int pos, const bstr *find);
HBX_EXPORT int binstrcaseless(const bstr *s, int pos, const bstr *find);
HBX_EXPORT int binstrrcaseless(const bstr *s, int pos, const bstr *find);
HBX_EXPORT int bstrchrp(const bstr *s, int c, int pos);
HBX_EXPORT int bstrrchrp(const bstr *s, int c, int pos);
HBX_EXPORT int binchr(const bstr *s, int pos, const bstr *set);
HBX_EXPORT int binchrr(const bstr *s, int pos, const bstr *set);
HBX_EXPORT int bninchr(const bstr *s, int pos, const bstr *set);
HBX_EXPORT int bninchrr(const bstr *s, int pos, const bstr *set);

/* Lists and splitting */
HBX_EXPORT bstrList *bstrListCreate(void);
HBX_EXPORT int bstrListDestroy(bstrList *l);
HBX_EXPORT int bstrListAlloc(bstrList *l, int n);
HBX_EXPORT int bstrListAllocMin(bstrList *l, int n);
HBX_EXPORT bstrList *bsplit(const bstr *s, char c);
HBX_EXPORT bstrList *bsplits(const bstr *s, const bstr *set);
HBX_EXPORT bstrList *bsplitstr(const bstr *s, const bstr *sep);
HBX_EXPORT int bsplitcb(const bstr *s, char c, int pos, split_piece_fn cb, void *parm);
HBX_EXPORT int bsplitscb(const bstr *s, const bstr *set, int pos, split_piece_fn cb, void *parm);
HBX_EXPORT int bsplitstrcb(const bstr *s, const bstr *sep, int pos, split_piece_fn cb, void *parm);
/* sep NULL joins without separator. */
HBX_EXPORT bstr *bjoin(const bstrList *l, const bstr *sep);

/* Streams. The read functions return 0 when at least one byte was delivered and -1 when the input
 * was already exhausted (or on failure); bytes read beyond a terminator stay buffered. */
HBX_EXPORT bstream *bsopen(read_block_fn read_fn, void *parm);
HBX_EXPORT int bsbufflength(bstream *s, int n);
HBX_EXPORT int bseof(const bstream *s);
/* Frees the stream and returns its parm. */
HBX_EXPORT void *bsclose(bstream *s);
HBX_EXPORT int bsreadln(bstr *r, bstream *s, char term);
HBX_EXPORT int bsreadlna(bstr *r, bstream *s, char term);
HBX_EXPORT int bsreadlns(bstr *r, bstream *s, const bstr *set);
HBX_EXPORT int bsreadlnsa(bstr *r, bstream *s, const bstr *set);
HBX_EXPORT int bsread(bstr *r, bstream *s, int n);
HBX_EXPORT int bsreada(bstr *r, bstream *s, int n);
HBX_EXPORT int bsunread(bstream *s, const bstr *b);
HBX_EXPORT int bspeek(bstr *r, const bstream *s);
HBX_EXPORT int bssplitscb(bstream *s, const bstr *set, stream_piece_fn cb, void *parm);
HBX_EXPORT int bssplitstrcb(bstream *s, const bstr *sep, stream_piece_fn cb, void *parm);

/* Quoting with C escapes: bquote wraps b in double quotes, escaping control bytes, quote,
 * backslash and bytes 127..255; bunquote reverses it. */
HBX_EXPORT int bneeds_quote(const bstr *b);
HBX_EXPORT int bneeds_unquote(const bstr *b);
HBX_EXPORT bstr *bquote(const bstr *b);
HBX_EXPORT bstr *bunquote(const bstr *b);

HBX_EXTERN_C_END

#endif
