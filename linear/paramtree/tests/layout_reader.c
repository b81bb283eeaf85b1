/* A C caller of the parameter tree that builds a small tree with the constructors and then reads it the
 * way the application does: by byte offsets into 192-byte nodes and 24-byte values, without the
 * structure declarations. */
#include <hbx/param_tree.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "layout_reader.h"
#include <hbx/byte_reader.h>

enum { NODE = 192, VALUE = 24 };

static const void *child_at(const void *node, int i)
{
    return at(ptr_at(node, 64), (size_t)i * NODE);
}

struct report {
    int failures;
    char *text;
    size_t cap;
};

static void check(struct report *r, int ok, int line, const char *what)
{
    if (ok)
        return;
    if (r->failures == 0 && r->cap > 0)
        snprintf(r->text, r->cap, "line %d: %s", line, what);
    r->failures++;
}
#define CHECK(cond) check(r, (cond), __LINE__, #cond)

/* A tagged value at `off`: an int */
static int is_int_value(const void *base, size_t off, int32_t v)
{
    return i32_at(base, off) == hbx_type_int && i32_at(base, off + 8) == v;
}

static int is_double_value(const void *base, size_t off, double v, int32_t decimals)
{
    return i32_at(base, off) == hbx_type_double && i32_at(base, off + 8) == decimals &&
           f64_at(base, off + 16) == v;
}

/* The header fields every node carries. */
static int has_head(const void *node, int32_t id, int32_t instance, int32_t valid, int32_t kind)
{
    return i32_at(node, 0) == id && i32_at(node, 4) == instance && i32_at(node, 8) == valid &&
           i32_at(node, 12) == 0 && i32_at(node, 72) == kind;
}

int hbx_layout_reader_run(char *text, size_t cap)
{
    struct report rep = {0, text, cap}, *r = &rep;
    if (cap > 0)
        text[0] = '\0';

    hbx_param root, node;
    hbx_param_value v, w;
    const hbx_param_line line = {1.5, 2.5, 101.5, 12.5};

    /* Three prepared slots, filled by the setters. */
    hbx_param_init_array(&root, hbx_param_unused, 3, 1);
    hbx_param_init_iso(&root.children[0], hbx_param_overall, 3.5, 72.25, 1, 1);
    hbx_param_init_dim_pct(&root.children[1], hbx_param_xdim, 250.0, 1, 75.76, 0);
    hbx_param_set_min(&root.children[1], hbx_value_int(&v, 80), 1);
    hbx_param_set_max(&root.children[1], hbx_value_int(&v, 200), 1);
    root.children[1].p.dim.status = hbx_status_warn;
    hbx_param_init_ratio(&root.children[2], hbx_param_ratio, 2.5);

    /* Appended nodes of the other kinds. */
    hbx_param_append(&root, hbx_param_init_string_n(&node, hbx_param_encodation, 3, "A\0B"));
    hbx_param_free(&node);
    hbx_param_append(&root, hbx_param_init_string(&node, hbx_param_xdim, "Unknown"));
    hbx_param_free(&node);
    hbx_param_append(&root, hbx_param_init_check(&node, hbx_param_cdok, 1, 7, 9));
    hbx_param_append(&root, hbx_param_init_check_char(&node, hbx_param_cdok, 1, 'K', 'Q'));
    hbx_param_init_int_array(&node, hbx_param_codeword, 4, &line);
    for (int i = 0; i < 4; ++i)
        node.p.int_array.values[i] = 10 * i - 5;
    hbx_param_append(&root, &node);
    hbx_param_free(&node);
    hbx_param_init_double_array(&node, hbx_param_srp, 5, &line, 2, 0.0, 100.0, 2);
    for (int i = 0; i < 5; ++i)
        node.p.double_array.values[i] = 12.5 * i;
    hbx_param_append(&root, &node);
    hbx_param_free(&node);
    hbx_param_append(&root, hbx_param_init_base(&node, hbx_param_structure, 1,
                                                hbx_value_bool(&v, 5, hbx_bool_pass_fail)));
    hbx_param_append(&root, hbx_param_init_base(&node, hbx_param_time, 1,
                                                hbx_value_time(&v, 0x123456789ABCDEF0ull)));
    hbx_param_append(&root, hbx_param_init_percent_double(&node, hbx_param_rmax, 81.25, 1));
    hbx_param_append(&root, hbx_param_init_dim_unit_pct(&node, hbx_param_gain, 1, hbx_unit_um,
                                                        hbx_value_double(&v, 12.0, 0),
                                                        hbx_value_double(&w, -4.5, 1)));
    hbx_param_append(&root, hbx_param_init_iso_int(&node, hbx_param_modulation, 62.5, 3));

    /* The root. */
    CHECK(has_head(&root, 0, -1, 1, 6));
    CHECK(i32_at(&root, 16) == hbx_location_none);
    CHECK(i32_at(&root, 56) == 14);

    /* 0: "iso" with grade and measured value. */
    const void *n = child_at(&root, 0);
    CHECK(has_head(n, 18, -1, 0, 1));
    CHECK(i32_at(n, 80) == 1 && i32_at(n, 84) == 1 && i32_at(n, 88) == 1);
    CHECK(is_double_value(n, 96, 3.5, 1));
    CHECK(is_double_value(n, 120, 72.25, 1));
    CHECK(i32_at(n, 144) == 0);

    /* 1: "dim" in micrometres with a percentage and limits on the percentage. */
    n = child_at(&root, 1);
    CHECK(has_head(n, 19, -1, 0, 2));
    CHECK(i32_at(n, 80) == hbx_unit_um);
    CHECK(i32_at(n, 84) == (1 | 2 | 4 | 8));
    CHECK(i32_at(n, 88) == hbx_status_warn);
    CHECK(is_double_value(n, 96, 250.0, 1));
    CHECK(is_double_value(n, 120, 75.76, 0));
    CHECK(is_int_value(n, 144, 80));
    CHECK(is_int_value(n, 168, 200));

    /* 2: a ratio. */
    n = child_at(&root, 2);
    CHECK(has_head(n, 1, -1, 0, 2));
    CHECK(i32_at(n, 80) == hbx_unit_ratio && i32_at(n, 84) == 0);
    CHECK(is_double_value(n, 96, 2.5, 1));

    /* 3: bytes with an inner NUL, kept whole and terminated; data shown unchanged. */
    n = child_at(&root, 3);
    CHECK(has_head(n, 75, -1, 1, 9));
    CHECK(i32_at(n, 80) == 3);
    CHECK(memcmp(ptr_at(n, 88), "A\0B\0", 4) == 0);
    CHECK(i32_at(n, 96) == 0);

    /* 4: a fixed message for translation. */
    n = child_at(&root, 4);
    CHECK(has_head(n, 19, -1, 1, 9));
    CHECK(i32_at(n, 80) == 7 && strcmp((const char *)ptr_at(n, 88), "Unknown") == 0);
    CHECK(i32_at(n, 96) == 1);

    /* 5, 6: checks, read first and expected second. */
    n = child_at(&root, 5);
    CHECK(has_head(n, 77, -1, 1, 4));
    CHECK(is_int_value(n, 80, 7) && is_int_value(n, 104, 9));
    n = child_at(&root, 6);
    CHECK(i32_at(n, 80) == hbx_type_char && *at(n, 88) == 'K');
    CHECK(i32_at(n, 104) == hbx_type_char && *at(n, 112) == 'Q');

    /* 7: an int array located on a line. */
    n = child_at(&root, 7);
    CHECK(has_head(n, 76, -1, 0, 7));
    CHECK(i32_at(n, 16) == hbx_location_line);
    CHECK(f64_at(n, 24) == 1.5 && f64_at(n, 32) == 2.5 && f64_at(n, 40) == 101.5 && f64_at(n, 48) == 12.5);
    CHECK(i32_at(n, 80) == 4);
    CHECK(i32_at(ptr_at(n, 88), 0) == -5 && i32_at(ptr_at(n, 88), 12) == 25);

    /* 8: a reflectance profile. */
    n = child_at(&root, 8);
    CHECK(has_head(n, 43, -1, 0, 8));
    CHECK(i32_at(n, 16) == hbx_location_line && f64_at(n, 40) == 101.5);
    CHECK(i32_at(n, 80) == 5 && i32_at(n, 84) == 2);
    CHECK(f64_at(ptr_at(n, 88), 4 * 8) == 50.0);
    CHECK(f64_at(n, 96) == 0.0 && f64_at(n, 104) == 100.0 && i32_at(n, 112) == 2);

    /* 9: a bool is 0 or 1 whatever was passed. */
    n = child_at(&root, 9);
    CHECK(has_head(n, 69, -1, 1, 0));
    CHECK(i32_at(n, 80) == hbx_type_bool && i32_at(n, 88) == hbx_bool_pass_fail && i32_at(n, 92) == 1);

    /* 10: a time. */
    n = child_at(&root, 10);
    CHECK(i32_at(n, 80) == hbx_type_time && u64_at(n, 88) == 0x123456789ABCDEF0ull);

    /* 11: a percentage with decimals, not valid until its builder says so. */
    n = child_at(&root, 11);
    CHECK(has_head(n, 10, -1, 0, 3));
    CHECK(is_double_value(n, 80, 81.25, 1));

    /* 12: a dimension with a unit and a percentage. */
    n = child_at(&root, 12);
    CHECK(has_head(n, 3, -1, 1, 2));
    CHECK(i32_at(n, 84) == 1 && i32_at(n, 88) == 0);
    CHECK(is_double_value(n, 96, 12.0, 0) && is_double_value(n, 120, -4.5, 1));

    /* 13: an integer ISO node; 62.5 rounds away from zero. */
    n = child_at(&root, 13);
    CHECK(has_head(n, 14, -1, 1, 1));
    CHECK(i32_at(n, 80) == 1 && i32_at(n, 84) == 1 && i32_at(n, 88) == 1);
    CHECK(is_int_value(n, 96, 3) && is_int_value(n, 120, 63));

    /* The search hands back the record the offsets lead to. */
    CHECK((const void *)hbx_param_find(&root, hbx_param_srp, 0) == child_at(&root, 8));
    CHECK((const void *)hbx_param_find(&root, hbx_param_xdim, 0) == child_at(&root, 1));
    CHECK(hbx_param_find(&root, hbx_param_scan_count, 5) == NULL);

    /* The top-level entry wraps a node at byte 8. */
    THBXTopLevelParam entry;
    memset(&entry, 0, sizeof entry);
    entry.category = hbx_category_details;
    entry.param = root;
    CHECK(i32_at(&entry, 0) == 5 && i32_at(&entry, 8 + 72) == 6 && i32_at(&entry, 8 + 56) == 14);

    CHECK(hbx_param_free(&root) == -1);
    CHECK(i32_at(&root, 56) == 0 && ptr_at(&root, 64) == NULL);
    return rep.failures;
}
