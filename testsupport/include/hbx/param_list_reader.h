/* Reads a returned parameter list the way the application does: by byte offsets into 200-byte
 * entries, 192-byte nodes and 24-byte values, without the record declarations. */
#ifndef HBX_PARAM_LIST_READER_H
#define HBX_PARAM_LIST_READER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct param_list_view {
    int32_t category; /* top-level entries only, else -1 */
    int32_t id, instance, valid, kind, location_type, child_count;
    double x, y;            /* a "point" location */
    int32_t x0, y0, x2, y2; /* corners 0 and 2 of an "area" location */
    /* kind "iso" */
    int32_t counted, has_grade, has_value;
    int32_t grade_type, value_type; /* 0 int, 1 double, 2 bool */
    int32_t grade_decimals, value_decimals;
    double grade, value;
    /* kinds "base" and "percent": value; "dim": value, unit, flags, status, second, min, max */
    int32_t unit, flags, status;
    double second, min, max;
    /* kind "check" */
    int32_t first_int, second_int;
    /* kind "string" */
    int32_t text_length;
    const char *text;
} param_list_view;

/* Entry `index` of the list (depth 0) or the node reached below it through the child indices of
 * `path`. 0, or -1 when a step leaves a child array. */
int param_list_view_at(const void *list, int index, const int *path, int depth, param_list_view *out);

#ifdef __cplusplus
}
#endif

#endif
