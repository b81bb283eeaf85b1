/* Reads a Laetus parameter list by byte offsets, as the application does. */
#ifndef LAETUS_LIST_READER_H
#define LAETUS_LIST_READER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct laetus_node_view {
    int32_t category; /* top-level entries only */
    int32_t id, instance, valid, location_type, kind, child_count;
    int32_t x0, y0, x2, y2; /* corners 0 and 2 of an area location */
    int32_t value_type, status, flags;
    double value, second, min, max;
} laetus_node_view;

/* Entry `index` of the list (path_len 0) or the child reached by `path` below it. 0, or -1 when the
 * path leaves the tree. */
int laetus_view(const void *list, int index, const int *path, int path_len, laetus_node_view *out);

#ifdef __cplusplus
}
#endif

#endif
