/* Reads a returned parameter list the way the application does: by byte offsets into 200-byte
 * entries, 192-byte nodes and 24-byte values, without the record declarations. */
#ifndef DMX_PARAM_LIST_READER_H
#define DMX_PARAM_LIST_READER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct dmx_param_view {
    int32_t category; /* entries only */
    int32_t id, instance, valid, kind, location_type, child_count;
    double x, y;      /* location "point" */
    /* kind "iso" */
    int32_t counted, has_grade, has_value;
    int32_t grade_type, value_type; /* 0 int, 1 double */
    int32_t grade_decimals, value_decimals;
    double grade, value;
    /* kinds "base" and "percent": value and value_type; "dim": value, unit, flags, second */
    int32_t unit, flags;
    double second;
    /* kind "check" */
    int32_t first_int, second_int;
    /* kind "string" */
    int32_t text_length;
    const char *text;
} dmx_param_view;

/* Entry `index` (200-byte stride) of the list. */
void dmx_view_entry(const void *list, int index, dmx_param_view *out);
/* The node reached from entry `index` through the child indices of `path` (depth of them);
 * 0, or -1 when a step leaves a child array. */
int dmx_view_path(const void *list, int index, const int *path, int depth, dmx_param_view *out);

#ifdef __cplusplus
}
#endif

#endif
