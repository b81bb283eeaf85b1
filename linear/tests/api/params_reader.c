/* Reads a linear result tree as the application does: by byte offsets into 192-byte node records. */
#include "support/params_reader.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <hbx/byte_reader.h>

/* Offsets shared by each node, whatever its kind. KIND tells how the bytes from 80 on are to be
   read. */
enum { NODE = 192, ID = 0, INSTANCE = 4, VALID = 8, LOC_TYPE = 16, COUNT = 56, CHILDREN = 64, KIND = 72 };
/* The ISO_, DIM_ and ARR_ sets overlap: byte 84 is a grade flag, the dimension flags or the
   decimals, depending on the node's kind. An offset means something only on a node of the matching
   kind. */
enum { ISO_HAS_GRADE = 84, ISO_HAS_VALUE = 88, DIM_UNIT = 80, DIM_FLAGS = 84, DIM_STATUS = 88, DIM_VALUE = 96 };
enum { ARR_COUNT = 80, ARR_DECIMALS = 84, ARR_VALUES = 88, ARR_LOW = 96, ARR_HIGH = 104, ARR_REF = 112 };
/* VALUE_INT counts from BASE, not from the node's start, so the integer of a base node is read at
   80 + 8 = 88. */
enum { VALUE_INT = 8, BASE = 80 };

/* Carries the outcome through all the checks. The text buffer belongs to the caller, and cap is
   its size in bytes. */
typedef struct {
    int failures;
    char *text;
    size_t cap;
} report;

/* Records a failed expectation and returns normally, so the walk goes on and later failures are
   counted too. The meaning of a and b differs from call to call; often they are the expected and
   the found number. */
static void check(report *r, int ok, const char *what, int a, int b)
{
    if (ok)
        return;
    /* The old count is compared, so only the first failure writes its text. Later ones are often
       just its consequences, such as a walk shifted by one node. */
    if (r->failures++ == 0)
        snprintf(r->text, r->cap, "%s (%d, %d)", what, a, b);
}

/* Children lie one after another in a single array, so child 2 starts 384 bytes after the address
   stored at CHILDREN. The index is not compared with the count; that is up to the caller. */
static const unsigned char *child(const void *node, int i)
{
    return (const unsigned char *)ptr_at(node, CHILDREN) + (size_t)i * NODE;
}

static int count_of(const void *node) { return i32_at(node, COUNT); }
static int id_of(const void *node) { return i32_at(node, ID); }
static int kind_of(const void *node) { return i32_at(node, KIND); }

/* The first child with that id, or NULL. */
static const unsigned char *find(const void *node, int id)
{
    for (int i = 0; i < count_of(node); ++i)
        if (id_of(child(node, i)) == id)
            return child(node, i);
    return NULL;
}

/* The 13 nodes of an EAN/UPC block from child `first` on; answers the index after them. */
static int check_block(report *r, const void *parent, int first)
{
    /* Position matters here, not just presence: with first = 0, child 2 must have id 9 and child 3
       id 10. The checks below reach their nodes by the same fixed positions. */
    static const int ids[13] = {18, 19, 9, 10, 11, 28, 12, 13, 14, 16, 15, 17, 3};
    static const int kinds[13] = {1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2};
    for (int i = 0; i < 13; ++i) {
        const unsigned char *n = child(parent, first + i);
        /* Reports the position and the id found there, while the kind check reports the expected
           id and the kind found. */
        check(r, id_of(n) == ids[i], "block node id", first + i, id_of(n));
        check(r, kind_of(n) == kinds[i], "block node kind", ids[i], kind_of(n));
    }
    /* grade only, value only, both */
    check(r, i32_at(child(parent, first), ISO_HAS_GRADE) == 1 && i32_at(child(parent, first), ISO_HAS_VALUE) == 0,
          "overall is a grade only", 0, 0);
    check(r, i32_at(child(parent, first + 3), ISO_HAS_GRADE) == 0, "rmax has no grade", 0, 0);
    check(r, i32_at(child(parent, first + 2), ISO_HAS_GRADE) == 1 && i32_at(child(parent, first + 2), ISO_HAS_VALUE),
          "rmin has grade and value", 0, 0);
    /* EAN/UPC X dimension: second value, limits on it */
    check(r, i32_at(child(parent, first + 1), DIM_FLAGS) == 15, "xdim flags", 15,
          i32_at(child(parent, first + 1), DIM_FLAGS));
    return first + 13;
}

/* Walks one scan's node with a running index, so the order of the blocks below is itself under
   test. The scan number counts from 1; samples and offset are given at full resolution, before the
   profile step is applied. */
static void check_scan(report *r, const void *info, int scan, long samples, int step, double offset)
{
    check(r, id_of(info) == 42 && kind_of(info) == 6, "scan_info node", id_of(info), kind_of(info));
    check(r, i32_at(info, INSTANCE) == scan, "scan_info instance", scan, i32_at(info, INSTANCE));
    check(r, i32_at(info, LOC_TYPE) == 3, "scan_info located on its line", 3, i32_at(info, LOC_TYPE));
    check(r, i32_at(info, VALID) == 1, "scan_info valid", 1, i32_at(info, VALID));
    /* The block fills children 0 to 12, which puts the profile at 13, the characters at 14, the
       elements at 15, the quiet zones at 16 and 17 and the structure at 18. */
    int i = check_block(r, info, 0);
    const unsigned char *srp = child(info, i++);
    check(r, id_of(srp) == 43 && kind_of(srp) == 8, "srp node", id_of(srp), kind_of(srp));
    /* The division drops the remainder: 1000 samples at step 3 must give 333 values. */
    check(r, i32_at(srp, ARR_COUNT) == (int)(samples / step), "srp count", (int)(samples / step),
          i32_at(srp, ARR_COUNT));
    /* The reference index shrinks with the profile and is cut, not rounded: an offset of 100.7 at
       step 3 gives 33. */
    check(r, i32_at(srp, ARR_REF) == (int)(offset / step), "srp reference index", (int)(offset / step),
          i32_at(srp, ARR_REF));
    check(r, i32_at(srp, ARR_DECIMALS) == 2 && f64_at(srp, ARR_LOW) == 0 && f64_at(srp, ARR_HIGH) == 100,
          "srp decimals and range", i32_at(srp, ARR_DECIMALS), 2);
    check(r, i32_at(srp, INSTANCE) == scan, "srp instance", scan, i32_at(srp, INSTANCE));
    const double *values = (const double *)ptr_at(srp, ARR_VALUES);
    /* Each bound starts at the opposite end of the range, so an empty profile leaves 100 and 0 and
       fails the check after the loop. */
    double lo = 100, hi = 0;
    for (int k = 0; k < i32_at(srp, ARR_COUNT); ++k) {
        lo = fmin(lo, values[k]);
        hi = fmax(hi, values[k]);
    }
    /* A profile stored as fractions from 0 to 1 would fail here, since its highest value could not
       pass 70. */
    check(r, lo < 20 && hi > 70, "srp holds bars and spaces in percent", (int)lo, (int)hi);

    const unsigned char *chars = child(info, i++);
    check(r, id_of(chars) == 75 && kind_of(chars) == 5, "encodation node", id_of(chars), kind_of(chars));
    /* start guard, 6 digits, centre, 6 digits, end guard */
    check(r, count_of(chars) == 15, "scan characters", 15, count_of(chars));
    const unsigned char *elements = child(info, i++);
    check(r, id_of(elements) == 62 && kind_of(elements) == 5, "element_width node", id_of(elements),
          kind_of(elements));
    /* 59 bars and spaces and the two quiet zones */
    check(r, count_of(elements) == 61, "elements", 61, count_of(elements));
    /* The loop variable is also the node id, so zone 7 must come before zone 8. */
    for (int q = 7; q <= 8; ++q) {
        const unsigned char *zone = child(info, i++);
        check(r, id_of(zone) == q && kind_of(zone) == 2, "quiet zone node", id_of(zone), kind_of(zone));
        check(r, i32_at(zone, DIM_UNIT) == 3, "quiet zone in modules", 3, i32_at(zone, DIM_UNIT));
        check(r, i32_at(zone, LOC_TYPE) == 1, "quiet zone located as an area", 1, i32_at(zone, LOC_TYPE));
    }
    const unsigned char *structure = child(info, i++);
    check(r, id_of(structure) == 69 && kind_of(structure) == 0, "structure node", id_of(structure),
          kind_of(structure));
    check(r, i32_at(structure, BASE + 12) == 1, "structure passes", 1, i32_at(structure, BASE + 12));
    /* With the nodes above, the index stands at 19, so an extra child at the end is caught as
       well. */
    check(r, i == count_of(info), "scan_info ends after structure", i, count_of(info));
}

/* Compares a whole EAN-13 result tree with the expected order and returns the number of failed
   checks, 0 if the tree matches. The text then holds the first failure. The scan count must be at
   least 1 and srp_samples must hold one entry per scan; the one symbol offset is applied to all
   scans. */
int hbx_linear_params_check_ean13(const void *root, int scans, const long *srp_samples, int profile_step,
                                  double symbol_offset, char *text, size_t cap)
{
    report r = {0, text, cap};
    /* Leaves an empty text when nothing fails, so the caller can print it in either case. */
    if (cap > 0)
        text[0] = '\0';
    check(&r, id_of(root) == 0 && kind_of(root) == 6, "root", id_of(root), kind_of(root));
    int i = check_block(&r, root, 0);
    int checks = 0;
    /* The number of check nodes is not fixed, so the run ends at the first other id. The index is
       tested first, which keeps the loop from reading past the last child. */
    while (i < count_of(root) && id_of(child(root, i)) == 77) {
        check(&r, kind_of(child(root, i)) == 4, "check node kind", 4, kind_of(child(root, i)));
        ++checks;
        ++i;
    }
    check(&r, checks >= 1, "check character nodes", 1, checks);
    for (int q = 7; q <= 8; ++q) {
        const unsigned char *zone = child(root, i++);
        /* At the root these ids are arrays with a child per scan, unlike the single dimensions of
           the same ids inside a scan. */
        check(&r, id_of(zone) == q && kind_of(zone) == 5, "quiet-zone array", q, id_of(zone));
        check(&r, count_of(zone) == scans, "quiet-zone array children", scans, count_of(zone));
    }
    const unsigned char *individual = child(root, i++);
    check(&r, id_of(individual) == 41 && count_of(individual) == scans, "individual scans", id_of(individual),
          count_of(individual));
    /* Bounded by both numbers: the first keeps the loop within the children, the second within
       srp_samples. */
    for (int s = 0; s < count_of(individual) && s < scans; ++s)
        check_scan(&r, child(individual, s), s + 1, srp_samples[s], profile_step, symbol_offset);
    const unsigned char *by_scan = child(root, i++);
    check(&r, id_of(by_scan) == 44 && kind_of(by_scan) == 6, "params by scan", id_of(by_scan), kind_of(by_scan));
    static const int grouped[] = {43, 75, 62, 69};
    /* These groups are looked up by id, so their order under the parent is left open. */
    for (size_t g = 0; g < sizeof grouped / sizeof grouped[0]; ++g) {
        const unsigned char *n = find(by_scan, grouped[g]);
        check(&r, n != NULL, "grouped by scan", grouped[g], 0);
        if (n)
            check(&r, count_of(n) == scans && i32_at(child(n, scans - 1), INSTANCE) == scans, "one per scan",
                  grouped[g], count_of(n));
    }
    const unsigned char *encodation = child(root, i++);
    check(&r, id_of(encodation) == 75 && count_of(encodation) == 15, "combined characters", id_of(encodation),
          count_of(encodation));
    const unsigned char *scan_count = child(root, i++);
    check(&r, id_of(scan_count) == 105 && i32_at(scan_count, BASE + VALUE_INT) == scans, "scan count",
          id_of(scan_count), i32_at(scan_count, BASE + VALUE_INT));
    check(&r, i == count_of(root), "root ends at the scan count", i, count_of(root));

    /* The first node with id 18 is the one that opens the root's block; its children hold the
       grade of each scan. */
    const unsigned char *overall = find(root, 18);
    /* A missing node is reported as -1, which tells it apart from a node without children. */
    check(&r, overall && count_of(overall) == scans, "overall per scan", scans, overall ? count_of(overall) : -1);
    for (int s = 0; overall && s < count_of(overall); ++s)
        check(&r, i32_at(child(overall, s), INSTANCE) == s + 1, "overall instance", s + 1,
              i32_at(child(overall, s), INSTANCE));
    return r.failures;
}
